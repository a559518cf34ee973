# What `cmake --install` lays out: the program, its privileged helper in a
# folder of its own, the desktop entry and the icon. Run as root, the install
# step gives the helper its group (made when missing), mode and file
# capabilities; the group is LINKBENCH_GROUP, or LINKBENCH_INSTALL_GROUP from
# the environment of the install step. Nothing with capabilities may lie in
# a folder that someone other than root can write, so the step refuses such a
# place.
install(TARGETS linkbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS linkbench-helper RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/linkbench
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
configure_file(${CMAKE_SOURCE_DIR}/app/linkbench.desktop.in
    ${CMAKE_BINARY_DIR}/corvane-linkbench.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/corvane-linkbench.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/ui/icons/10-application.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME corvane-linkbench.svg)

install(CODE "
set(group \"${LINKBENCH_GROUP}\")
if(DEFINED ENV{LINKBENCH_INSTALL_GROUP} AND NOT \"\$ENV{LINKBENCH_INSTALL_GROUP}\" STREQUAL \"\")
    set(group \"\$ENV{LINKBENCH_INSTALL_GROUP}\")
endif()
set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/linkbench\")
set(helper \"\${folder}/linkbench-helper\")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL \"0\" OR NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
    message(WARNING \"Not installed as root (or into DESTDIR): \${helper} has neither the \"
        \"group \${group} nor its capabilities; as root, install again, or run: \"
        \"chgrp \${group} \${folder} \${helper}; chmod 0750 \${folder} \${helper}; \"
        \"setcap cap_net_admin,cap_net_raw,cap_bpf+ep \${helper}\")
    return()
endif()
# Every folder above the helper: root's, and writable by nobody else (a
# sticky folder such as /tmp keeps others from replacing root's entries).
set(above \"\${folder}\")
while(NOT above STREQUAL \"/\" AND NOT above STREQUAL \"\")
    execute_process(COMMAND stat -c \"%u %a\" \"\${above}\" OUTPUT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE \" \" \";\" status \"\${status}\")
    list(GET status 0 owner)
    list(GET status 1 mode)
    string(LENGTH \"\${mode}\" length)
    math(EXPR last \"\${length} - 1\")
    math(EXPR before \"\${length} - 2\")
    string(SUBSTRING \"\${mode}\" \${last} 1 others)
    string(SUBSTRING \"\${mode}\" \${before} 1 members)
    set(sticky FALSE)
    if(length EQUAL 4 AND mode MATCHES \"^[1357]\")
        set(sticky TRUE)
    endif()
    if(NOT owner STREQUAL \"0\" OR (NOT sticky AND (others MATCHES \"[2367]\" OR members MATCHES \"[2367]\")))
        message(FATAL_ERROR \"\${above} is not root's alone (owner \${owner}, mode \${mode}): \"
            \"the helper, which has capabilities, must not lie below it; choose another prefix\")
    endif()
    get_filename_component(above \"\${above}\" DIRECTORY)
endwhile()
execute_process(COMMAND getent group \"\${group}\" RESULT_VARIABLE missing OUTPUT_QUIET)
if(missing)
    execute_process(COMMAND groupadd --system \"\${group}\" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"Cannot create the group \${group}\")
    endif()
endif()
foreach(step \"chown;root:\${group};\${folder};\${helper}\" \"chmod;0750;\${folder};\${helper}\"
        \"setcap;cap_net_admin,cap_net_raw,cap_bpf+ep;\${helper}\")
    execute_process(COMMAND \${step} RESULT_VARIABLE failed)
    if(failed)
        list(JOIN step \" \" shown)
        message(FATAL_ERROR \"Failed: \${shown}\")
    endif()
endforeach()
message(STATUS \"\${helper}: group \${group}, mode 0750, capabilities cap_net_admin,cap_net_raw,cap_bpf\")
")
