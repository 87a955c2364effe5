# Install rules: the program, its four documents, the manual page, the guides and the examples,
# in the folders of GNUInstallDirs. An operator chooses them when configuring, for example
#   cmake -S . -B build -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games
# The documents' folder is compiled into the program, so the prefix is set here and not changed
# later with `cmake --install --prefix`; DESTDIR stages an install as usual.
include(GNUInstallDirs)

# The doc folder is named after the program, like its data folder and its manual page, unless
# the operator names one.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
    set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/tangoryl")
    GNUInstallDirs_get_absolute_install_dir(CMAKE_INSTALL_FULL_DOCDIR CMAKE_INSTALL_DOCDIR DOCDIR)
endif()

# Installs a text file whose paths name the default install (prefix /usr/local) with the
# program's and folders' paths of this install in their place. Pass PROGRAMS for a script.
function(tangoryl_install_with_paths source destination)
    file(READ "${PROJECT_SOURCE_DIR}/${source}" text)
    string(REPLACE "/usr/local/bin/tangoryl" "${CMAKE_INSTALL_FULL_BINDIR}/tangoryl" text "${text}")
    string(REPLACE "/usr/local/share/doc/tangoryl" "${CMAKE_INSTALL_FULL_DOCDIR}" text "${text}")
    string(REPLACE "/usr/local/share/tangoryl" "${CMAKE_INSTALL_FULL_DATADIR}/tangoryl" text
        "${text}")
    set(installed "${PROJECT_BINARY_DIR}/installed/${source}")
    set(old "")
    if(EXISTS "${installed}")
        file(READ "${installed}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${installed}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${source}")
    if(ARGV2 STREQUAL "PROGRAMS")
        install(PROGRAMS "${installed}" DESTINATION "${destination}")
    else()
        install(FILES "${installed}" DESTINATION "${destination}")
    endif()
endfunction()

install(TARGETS tangoryl RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tangoryl-scores RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES
        "${PROJECT_SOURCE_DIR}/data/TANGORYL.DOC"
        "${PROJECT_SOURCE_DIR}/data/SETUP.DOC"
        "${PROJECT_SOURCE_DIR}/data/UPDATES.DOC"
        "${PROJECT_SOURCE_DIR}/data/QUORIN.DOC"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/tangoryl")

tangoryl_install_with_paths(docs/tangoryl.6 "${CMAKE_INSTALL_MANDIR}/man6")
tangoryl_install_with_paths(docs/tangoryl-scores.6 "${CMAKE_INSTALL_MANDIR}/man6")

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/OPERATORS.md"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
set(examples "${CMAKE_INSTALL_DOCDIR}/examples")
tangoryl_install_with_paths(examples/tangoryl-door "${examples}" PROGRAMS)
tangoryl_install_with_paths(examples/tangoryl-telnet.socket "${examples}")
tangoryl_install_with_paths(examples/tangoryl-telnet@.service "${examples}")
tangoryl_install_with_paths(examples/tangoryl-sshd.conf "${examples}")
