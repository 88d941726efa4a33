# The export table of the three plug-ins: name and ordinal. ELF has no ordinals: each library's
# version script (Linux) and module-definition file (Windows, with the ordinals) are generated
# from it.
set(DZ_EXPORTS_SWIRLMAP
    LIBVERSION=1 INITPARAMETER=2 GETMAPCOLOR=3 SETSIZE=4 GETSIZE=5 DONELIBRARY=6
    GETDIALOGNAME=7 WEP=8)
set(DZ_EXPORTS_CHEQUER ${DZ_EXPORTS_SWIRLMAP})
set(DZ_EXPORTS_RIDGEMAP
    WEP=1 LIBVERSION=2 INITPARAMETER=3 GETMAPDIRECTION=4 SETSIZE=5 GETSIZE=6 DONELIBRARY=7
    GETDIALOGNAME=8)

# dz_export_names(<library> <out-var>): the export names of a library, in table order.
function(dz_export_names library out)
    set(names "")
    foreach(entry IN LISTS DZ_EXPORTS_${library})
        string(REGEX REPLACE "=.*" "" name "${entry}")
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# dz_write_export_files(<library>): <library>.map (version script) and <library>.def in the
# current binary folder.
function(dz_write_export_files library)
    set(version_script "{\n  global:\n")
    set(def_file "LIBRARY ${library}.DLL\nEXPORTS\n")
    foreach(entry IN LISTS DZ_EXPORTS_${library})
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 name)
        list(GET pair 1 ordinal)
        string(APPEND version_script "    ${name};\n")
        # A PE export table has no resident names: every name is exported with its ordinal.
        string(APPEND def_file "    ${name} @${ordinal}\n")
    endforeach()
    string(APPEND version_script "  local: *;\n};\n")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${library}.map "${version_script}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${library}.def "${def_file}")
endfunction()
