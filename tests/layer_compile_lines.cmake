# Fails when a layer's source is compiled with what another layer keeps to itself, read from the
# compile lines of the build (compile_commands.json), whichever target compiles the file:
# - editors/: no Qt (include path or definition: the window layer keeps Qt to itself) and no
#   include path into a global-memory backend folder (platform/globalmem/posix, .../win32);
# - maps/: no include path into host/ or editors/;
# - host/: no include path into maps/ or platform/globalmem/ (maphost uses the block library's
#   public header only).
# Every violation is reported with its file, its rule and the offending flag.
# Run with -DCOMPILE_COMMANDS=<compile_commands.json> -DSOURCE_DIR=<the project's source folder>
# -DLAYERS=<the layers that must have sources in the build, e.g. "editors;maps;host">.
foreach(variable COMPILE_COMMANDS SOURCE_DIR LAYERS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "run with -D${variable}=...")
    endif()
endforeach()

# Each rule: the layer's folder, the folders its include paths must stay out of, and whether Qt
# is refused.
set(rule_editors_forbidden platform/globalmem/posix platform/globalmem/win32)
set(rule_editors_qt ON)
set(rule_maps_forbidden host editors)
set(rule_maps_qt OFF)
set(rule_host_forbidden maps platform/globalmem)
set(rule_host_qt OFF)
set(all_layers editors maps host)

# Include-path flags as GCC and clang take them, joined to their folder or followed by it.
set(include_flag_regex "(^| )(-I|-isystem|-iquote|-idirafter)( ?)(\"[^\"]*\"|[^ ]+)")

file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(violations "")
foreach(layer IN LISTS all_layers)
    set(checked_${layer} 0)
endforeach()

foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(JSON directory GET "${commands}" ${i} directory)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${directory}" NORMALIZE)
    set(layer "")
    foreach(candidate IN LISTS all_layers)
        set(folder "${SOURCE_DIR}/${candidate}")
        cmake_path(IS_PREFIX folder "${file}" NORMALIZE inside)
        if(inside)
            set(layer ${candidate})
            break()
        endif()
    endforeach()
    if(layer STREQUAL "")
        continue()
    endif()
    string(JSON line ERROR_VARIABLE no_command GET "${commands}" ${i} command)
    if(no_command)
        # A generator that writes the arguments one by one.
        string(JSON arguments GET "${commands}" ${i} arguments)
        string(JSON argument_count LENGTH "${arguments}")
        math(EXPR last_argument "${argument_count} - 1")
        set(line "")
        foreach(a RANGE ${last_argument})
            string(JSON argument GET "${arguments}" ${a})
            string(APPEND line " ${argument}")
        endforeach()
    endif()

    set(qt_flags "")
    string(REGEX MATCHALL "${include_flag_regex}" flags "${line}")
    foreach(flag IN LISTS flags)
        string(REGEX REPLACE "${include_flag_regex}" "\\4" folder "${flag}")
        string(STRIP "${flag}" flag)
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" folder "${folder}")
        if(folder MATCHES "[Qq]t6?[/A-Za-z_]*")
            list(APPEND qt_flags "${flag}")
        endif()
        cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${directory}" NORMALIZE)
        foreach(forbidden IN LISTS rule_${layer}_forbidden)
            set(forbidden_folder "${SOURCE_DIR}/${forbidden}")
            cmake_path(IS_PREFIX forbidden_folder "${folder}" NORMALIZE into)
            if(into)
                list(APPEND violations
                     "${file}: ${layer}/ has no include path into ${forbidden}/: ${flag}")
            endif()
        endforeach()
    endforeach()
    if(rule_${layer}_qt)
        # Qt's include paths and definitions, and anything else on the line that names Qt.
        string(REGEX MATCHALL "-DQT_[A-Za-z0-9_]*" qt_definitions "${line}")
        list(APPEND qt_flags ${qt_definitions})
        if(NOT qt_flags)
            string(REGEX MATCH "[^ ]*[Qq]t6?[/A-Za-z_]*" qt_flags "${line}")
        endif()
        foreach(flag IN LISTS qt_flags)
            list(APPEND violations "${file}: ${layer}/ compiles without Qt: ${flag}")
        endforeach()
    endif()
    math(EXPR checked_${layer} "${checked_${layer}} + 1")
endforeach()

foreach(layer IN LISTS LAYERS)
    if(checked_${layer} EQUAL 0)
        list(APPEND violations "no source of ${SOURCE_DIR}/${layer} in ${COMPILE_COMMANDS}")
    endif()
endforeach()
if(violations)
    list(JOIN violations "\n" report)
    message(FATAL_ERROR "${report}")
endif()
foreach(layer IN LISTS all_layers)
    message(STATUS "${layer}/: ${checked_${layer}} compile lines keep to the layer's rules")
endforeach()
