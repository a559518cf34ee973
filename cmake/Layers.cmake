# Configure-time guards over the layer table LINKBENCH_LAYERS (rows of
# library, layer, comma-separated folders), LINKBENCH_FIRST_GUI_LAYER and
# LINKBENCH_PRIVATE_HEADERS (folder/header.h paths only their own folder
# includes).
# Every violation is listed before the configure step fails, so one run shows
# everything a change broke.

# The targets named by link items, with generator expressions such as
# $<LINK_ONLY:...> peeled off; plain files and flags are not targets.
function(_linkbench_link_targets out)
    set(targets)
    foreach(item IN LISTS ARGN)
        # Links made from another folder come wrapped in ::@(directory) markers.
        if(item MATCHES "^::@")
            continue()
        endif()
        string(REGEX REPLACE "\\$<[A-Z_]+:|>" "" item "${item}")
        if(TARGET "${item}")
            list(APPEND targets "${item}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES targets)
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Both properties: a PUBLIC or PRIVATE link lands in LINK_LIBRARIES, an
# INTERFACE one only in INTERFACE_LINK_LIBRARIES.
function(_linkbench_direct_links target out)
    set(items)
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${target} ${property})
        if(value)
            list(APPEND items ${value})
        endif()
    endforeach()
    _linkbench_link_targets(targets ${items})
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Everything a target pulls in, however deep, so that a Qt target reached
# through some other library counts as well.
function(_linkbench_link_closure target out)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        _linkbench_direct_links(${current} links)
        foreach(link IN LISTS links)
            if(NOT link IN_LIST seen)
                list(APPEND seen ${link})
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(linkbench_check_layers)
    set(libraries)
    list(LENGTH LINKBENCH_LAYERS count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 3)
        list(SUBLIST LINKBENCH_LAYERS ${index} 3 row)
        list(GET row 0 library)
        list(GET row 1 layer)
        list(GET row 2 folders)
        string(REPLACE "," ";" folders "${folders}")
        list(APPEND libraries ${library})
        set(layer_of_${library} ${layer})
        set(folders_of_${library} ${folders})
        foreach(folder IN LISTS folders)
            set(library_of_${folder} ${library})
        endforeach()
    endforeach()

    set(errors)
    foreach(library IN LISTS libraries)
        if(NOT TARGET ${library})
            list(APPEND errors "the layer table names ${library}, which no folder defines")
            continue()
        endif()
        set(layer ${layer_of_${library}})

        _linkbench_direct_links(${library} links)
        foreach(link IN LISTS links)
            if(DEFINED layer_of_${link} AND NOT link STREQUAL library
                    AND NOT layer_of_${link} LESS layer)
                list(APPEND errors "${library} (layer ${layer}) links ${link} (layer \
${layer_of_${link}}): a library links only libraries of lower layers")
            endif()
        endforeach()

        if(layer LESS LINKBENCH_FIRST_GUI_LAYER)
            _linkbench_link_closure(${library} reached)
            foreach(link IN LISTS reached)
                if(link MATCHES "^Qt[0-9]*::" OR (DEFINED layer_of_${link}
                        AND NOT layer_of_${link} LESS LINKBENCH_FIRST_GUI_LAYER))
                    list(APPEND errors "${library} (layer ${layer}) reaches ${link}: layers \
below ${LINKBENCH_FIRST_GUI_LAYER} never use Qt")
                endif()
            endforeach()
        endif()

        foreach(folder IN LISTS folders_of_${library})
            file(GLOB_RECURSE sources
                ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
                ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
            foreach(source IN LISTS sources)
                file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
                foreach(include IN LISTS includes)
                    string(REGEX REPLACE "^[^\"]*\"([A-Za-z0-9_]+)/.*$" "\\1" target_folder
                        "${include}")
                    set(other ${library_of_${target_folder}})
                    if(other AND NOT other STREQUAL library
                            AND NOT layer_of_${other} LESS layer)
                        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
                        string(STRIP "${include}" include)
                        list(APPEND errors "${shown}: ${include}: ${folder}/ of ${library} \
(layer ${layer}) includes ${target_folder}/ of ${other} (layer ${layer_of_${other}}), but a folder \
includes only headers of its own library or of lower layers")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endforeach()

    # Every source of the program, its tests, fuzz targets and benchmarks;
    # only the header's own folder may include a private header.
    set(roots tests fuzz bench)
    foreach(library IN LISTS libraries)
        list(APPEND roots ${folders_of_${library}})
    endforeach()
    foreach(root IN LISTS roots)
        file(GLOB_RECURSE sources
            ${CMAKE_SOURCE_DIR}/${root}/*.h ${CMAKE_SOURCE_DIR}/${root}/*.cpp)
        foreach(source IN LISTS sources)
            file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
            file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
            foreach(header IN LISTS LINKBENCH_PRIVATE_HEADERS)
                get_filename_component(owner ${header} DIRECTORY)
                if(shown MATCHES "^${owner}/")
                    continue()
                endif()
                string(REPLACE "." "\\." pattern "${header}")
                foreach(include IN LISTS includes)
                    if(include MATCHES "\"${pattern}\"")
                        string(STRIP "${include}" include)
                        list(APPEND errors "${shown}: ${include}: only ${owner}/ includes \
${header} (elsewhere, call the functions of ${owner}/ that take what it guards)")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endforeach()

    if(errors)
        list(JOIN errors "\n  " text)
        message(FATAL_ERROR "Dependencies against the layers of LINKBENCH_LAYERS or the "
            "private headers of LINKBENCH_PRIVATE_HEADERS in CMakeLists.txt:\n  ${text}")
    endif()
endfunction()
