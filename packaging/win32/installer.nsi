; The installer of the Windows pack, made by packaging/win32/MakeInstaller.cmake, which
; defines VERSION, ARCH (win64 or win32), FILES and UNFILES (the generated lists of what is
; installed and removed) and OUTPUT. It installs for the current user or the whole machine
; (/CurrentUser, /AllUsers; /S for a silent install) and registers an uninstaller that removes
; exactly those files.
;
; It installs only into a folder that is new or empty, or that holds the installation this
; registration names (installing again over it): so it never writes over a file of the user's,
; and the uninstaller removes nothing but what its install wrote. One registration names one
; installation: while the pack is installed in one folder, an install into another is refused.
Unicode true
!define PRODUCT "Dozidadad Maps"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DozidadadMaps"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Dozidadad Maps"
!if "${ARCH}" == "win64"
!define MULTIUSER_USE_PROGRAMFILES64
!endif
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTPUT}"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The install mode sets its default folder; a folder given with /D (or the uninstaller's own)
; stays.
Function .onInit
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_INIT
    StrCmp $0 "" +2
    StrCpy $INSTDIR $0
FunctionEnd

Function un.onInit
    StrCpy $0 $INSTDIR
    !insertmacro MULTIUSER_UNINIT
    StrCpy $INSTDIR $0
FunctionEnd

; Whether $INSTDIR may be installed into (see the top): $R9 is "" if so, else the one line that
; says why not.
Function CheckFolder
    StrCpy $R9 ""
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        Return
    ${EndIf}
    ; A registration whose uninstaller is gone names no installation any more.
    ${If} $R0 != ""
    ${AndIf} ${FileExists} "$R0\uninstall.exe"
        StrCpy $R9 "${PRODUCT} is installed in $R0 already: uninstall it first, or install there again."
        Return
    ${EndIf}
    ${DirState} "$INSTDIR" $R1
    ${If} $R1 == 1
        StrCpy $R9 "$INSTDIR holds files already: choose a new or empty folder for ${PRODUCT}."
    ${ElseIf} $R1 == -1
    ${AndIf} ${FileExists} "$INSTDIR"
        StrCpy $R9 "$INSTDIR is a file: choose a new or empty folder for ${PRODUCT}."
    ${EndIf}
FunctionEnd

Function DirectoryLeave
    Call CheckFolder
    ${If} $R9 != ""
        MessageBox MB_ICONSTOP|MB_OK "$R9"
        Abort
    ${EndIf}
FunctionEnd

Section "Install"
    ; Checked here too for a silent install, which shows no directory page.
    Call CheckFolder
    ${If} $R9 != ""
        MessageBox MB_ICONSTOP|MB_OK "$R9" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "the Dozidadad maps authors"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller itself goes last but for the folder: once it is gone, so are the files and the
; registration.
Section "Uninstall"
    !include "${UNFILES}"
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
