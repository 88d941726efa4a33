# dozidadad_add_map(NAME <name> SOURCES <file>... [KIND COLOUR|DIRECTION] [EDITOR <program>]
#                   [ORDINALS <export>=<n>...])
#
# One map plug-in, <name>.so (<name>.DLL on Windows), made as the pack makes its own: exactly
# the eight exports of its export table (a version script on ELF; on Windows a module-definition
# file with the undecorated names and their ordinals, bound to the __stdcall symbols on 32-bit
# Windows with --kill-at), every other symbol hidden, no run-path, nothing left unresolved
# (-z defs), the C and C++ runtimes linked statically on Windows.
#
#   NAME      the module name, upper case by custom (RINGS): the file's name and the name a host
#             and `maphost` look it up by.
#   SOURCES   the map's sources. They are linked with the target DOZIDADAD_MAP_FRAME names: the
#             map kit (DozidadadMaps::mapkit) for a map built against an installed SDK.
#   KIND      COLOUR (the default) for a map made with DZ_MAPKIT_COLOUR_MAP, whose evaluation
#             export is GETMAPCOLOR; DIRECTION for one made with DZ_MAPKIT_DIRECTION_MAP, whose
#             export is GETMAPDIRECTION. Without KIND, ORDINALS that name GETMAPDIRECTION make a
#             direction map.
#   EDITOR    the editor the map's GETDIALOGNAME names (TRIPICK.EXE, DUOPICK.EXE). A host finds
#             it beside the plug-in, so it is copied there from the SDK's plug-in folder after
#             each build (when the SDK has it), for `maphost check` and `maphost edit` to find.
#   ORDINALS  the export table, <export>=<ordinal> for each of the eight exports, its evaluation
#             export the kind's; by default the kind's own: a colour map's
#             (DOZIDADAD_COLOUR_MAP_ORDINALS, those of SWIRLMAP and CHEQUER) or a direction map's
#             (DOZIDADAD_DIRECTION_MAP_ORDINALS, RIDGEMAP's).
#
# The plug-in is installed into the plug-in folder, DOZIDADAD_PLUGIN_INSTALL_DIR under the
# install prefix, when that is set (the installed package sets it). Every map made is listed in
# the global property DOZIDADAD_MAPS; its editor is its target property DOZIDADAD_MAP_EDITOR, its
# kind (COLOUR, DIRECTION) DOZIDADAD_MAP_KIND.
include_guard(GLOBAL)

set(DOZIDADAD_COLOUR_MAP_ORDINALS
    LIBVERSION=1 INITPARAMETER=2 GETMAPCOLOR=3 SETSIZE=4 GETSIZE=5 DONELIBRARY=6
    GETDIALOGNAME=7 WEP=8)
set(DOZIDADAD_DIRECTION_MAP_ORDINALS
    WEP=1 LIBVERSION=2 INITPARAMETER=3 GETMAPDIRECTION=4 SETSIZE=5 GETSIZE=6 DONELIBRARY=7
    GETDIALOGNAME=8)

# dozidadad_export_names(<out-var> <export>=<n>...): the export names, in table order.
function(dozidadad_export_names out)
    set(names "")
    foreach(entry IN LISTS ARGN)
        string(REGEX REPLACE "=.*" "" name "${entry}")
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# dozidadad_write_export_files(<name> <export>=<n>...): <name>.map (version script) and
# <name>.def in the current binary folder.
function(dozidadad_write_export_files library)
    set(version_script "{\n  global:\n")
    set(def_file "LIBRARY ${library}.DLL\nEXPORTS\n")
    foreach(entry IN LISTS ARGN)
        if(NOT entry MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=([0-9]+)$")
            message(FATAL_ERROR "dozidadad_add_map(${library}): '${entry}' is no <export>=<ordinal>")
        endif()
        string(APPEND version_script "    ${CMAKE_MATCH_1};\n")
        # A PE export table has no resident names: every name is exported with its ordinal.
        string(APPEND def_file "    ${CMAKE_MATCH_1} @${CMAKE_MATCH_2}\n")
    endforeach()
    string(APPEND version_script "  local: *;\n};\n")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${library}.map "${version_script}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${library}.def "${def_file}")
endfunction()

function(dozidadad_add_map)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;KIND;EDITOR" "SOURCES;ORDINALS")
    if(NOT arg_NAME OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "dozidadad_add_map(NAME <name> SOURCES <file>... "
            "[KIND COLOUR|DIRECTION] [EDITOR <program>] [ORDINALS <export>=<n>...]): ${ARGV}")
    endif()
    set(name ${arg_NAME})
    dozidadad_export_names(names ${arg_ORDINALS})
    if(NOT arg_KIND)
        if("GETMAPDIRECTION" IN_LIST names)
            set(arg_KIND DIRECTION)
        else()
            set(arg_KIND COLOUR)
        endif()
    endif()
    if(arg_KIND STREQUAL "COLOUR")
        set(evaluation GETMAPCOLOR)
        set(other GETMAPDIRECTION)
    elseif(arg_KIND STREQUAL "DIRECTION")
        set(evaluation GETMAPDIRECTION)
        set(other GETMAPCOLOR)
    else()
        message(FATAL_ERROR "dozidadad_add_map(${name}): KIND is COLOUR or DIRECTION, not "
            "'${arg_KIND}'")
    endif()
    if(arg_KIND STREQUAL "DIRECTION" AND arg_EDITOR)
        message(FATAL_ERROR "dozidadad_add_map(${name}): a direction map has no block, and no "
            "EDITOR")
    endif()
    if(NOT arg_ORDINALS)
        set(arg_ORDINALS ${DOZIDADAD_${arg_KIND}_MAP_ORDINALS})
        dozidadad_export_names(names ${arg_ORDINALS})
    endif()
    list(LENGTH arg_ORDINALS count)
    if(NOT count EQUAL 8)
        message(FATAL_ERROR "dozidadad_add_map(${name}): ORDINALS names ${count} exports, not 8")
    endif()
    if(NOT evaluation IN_LIST names OR other IN_LIST names)
        message(FATAL_ERROR "dozidadad_add_map(${name}): a ${arg_KIND} map exports ${evaluation}, "
            "not ${other}: ORDINALS is ${arg_ORDINALS}")
    endif()
    dozidadad_write_export_files(${name} ${arg_ORDINALS})

    add_library(${name} MODULE ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${DOZIDADAD_MAP_FRAME})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        SKIP_BUILD_RPATH ON INSTALL_RPATH "" DOZIDADAD_MAP_EDITOR "${arg_EDITOR}"
        DOZIDADAD_MAP_KIND ${arg_KIND})
    # The kit and the frame are C++: the plug-in is linked by the C++ driver, also for a map
    # written in C.
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    if(WIN32)
        # The names and ordinals of the module-definition file, undecorated: on i686 the
        # linker binds each to its __stdcall symbol (LIBVERSION to LIBVERSION@0) and exports it
        # without the @n.
        set_target_properties(${name} PROPERTIES SUFFIX ".DLL")
        target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
        target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup -static)
    else()
        set_target_properties(${name} PROPERTIES SUFFIX ".so")
        target_link_libraries(${name} PRIVATE m)
        target_link_options(${name} PRIVATE
            -Wl,--version-script=${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
        # Nothing left unresolved. Not with clang's sanitizers, whose runtime the loading program
        # brings.
        if(NOT (DZ_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
            target_link_options(${name} PRIVATE -Wl,-z,defs)
        endif()
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
            ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    endif()
    set_property(GLOBAL APPEND PROPERTY DOZIDADAD_MAPS ${name})

    if(arg_EDITOR AND DozidadadMaps_PLUGIN_DIR AND EXISTS "${DozidadadMaps_PLUGIN_DIR}/${arg_EDITOR}")
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different
                "${DozidadadMaps_PLUGIN_DIR}/${arg_EDITOR}" "$<TARGET_FILE_DIR:${name}>"
            VERBATIM)
    endif()
    if(DEFINED DOZIDADAD_PLUGIN_INSTALL_DIR)
        install(TARGETS ${name} LIBRARY DESTINATION ${DOZIDADAD_PLUGIN_INSTALL_DIR})
    endif()
endfunction()
