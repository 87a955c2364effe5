# Install rules: the program and its door command, the Hall of Fame printer, the node watcher and
# the league's command,
# its four documents, the manual pages, the guides and the examples, in the folders of
# GNUInstallDirs. An operator chooses them when configuring, for example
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

# A path as a manual page writes it: a backslash and a hyphen in roff's escapes, and a break point
# after every slash and every 20 characters of a longer name, so that a line can end inside a
# long install path.
function(tangoryl_roff_path path result)
    set(text "")
    set(run 0)
    string(LENGTH "${path}" length)
    math(EXPR last "${length} - 1")
    foreach(index RANGE ${last})
        string(SUBSTRING "${path}" ${index} 1 character)
        if(character STREQUAL "/")
            string(APPEND text "/\\:")
            set(run 0)
            continue()
        elseif(character STREQUAL "\\")
            set(character "\\e")
        elseif(character STREQUAL "-")
            set(character "\\-")
        endif()
        string(APPEND text "${character}")
        math(EXPR run "${run} + 1")
        if(run EQUAL 20)
            string(APPEND text "\\:")
            set(run 0)
        endif()
    endforeach()
    set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Installs a text file whose paths name the default install (prefix /usr/local) with the
# program's and folders' paths of this install in their place.
#   tangoryl_install_with_paths(<source> <destination> [PROGRAMS | MANUAL_PAGE])
# PROGRAMS installs a shell script, whose paths stand in single quotes: a quote in a path is
# written '\''. MANUAL_PAGE writes the paths as tangoryl_roff_path does.
function(tangoryl_install_with_paths source destination)
    cmake_parse_arguments(PARSE_ARGV 2 arg "PROGRAMS;MANUAL_PAGE" "" "")
    set(program "${CMAKE_INSTALL_FULL_BINDIR}/tangoryl")
    set(doc_folder "${CMAKE_INSTALL_FULL_DOCDIR}")
    set(data_folder "${CMAKE_INSTALL_FULL_DATADIR}/tangoryl")
    foreach(path program doc_folder data_folder)
        if(arg_MANUAL_PAGE)
            tangoryl_roff_path("${${path}}" ${path})
        elseif(arg_PROGRAMS)
            string(REPLACE "'" "'\\''" ${path} "${${path}}")
        endif()
    endforeach()
    file(READ "${PROJECT_SOURCE_DIR}/${source}" text)
    string(REPLACE "/usr/local/bin/tangoryl" "${program}" text "${text}")
    string(REPLACE "/usr/local/share/doc/tangoryl" "${doc_folder}" text "${text}")
    string(REPLACE "/usr/local/share/tangoryl" "${data_folder}" text "${text}")
    set(installed "${PROJECT_BINARY_DIR}/installed/${source}")
    set(old "")
    if(EXISTS "${installed}")
        file(READ "${installed}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${installed}" "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${source}")
    if(arg_PROGRAMS)
        install(PROGRAMS "${installed}" DESTINATION "${destination}")
    else()
        install(FILES "${installed}" DESTINATION "${destination}")
    endif()
endfunction()

install(TARGETS tangoryl RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tangoryl-scores RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tangoryl-watch RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tangoryl-league RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
tangoryl_install_with_paths(src/door/tangoryl-door "${CMAKE_INSTALL_BINDIR}" PROGRAMS)

install(FILES
        "${PROJECT_SOURCE_DIR}/data/TANGORYL.DOC"
        "${PROJECT_SOURCE_DIR}/data/SETUP.DOC"
        "${PROJECT_SOURCE_DIR}/data/UPDATES.DOC"
        "${PROJECT_SOURCE_DIR}/data/QUORIN.DOC"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/tangoryl")

tangoryl_install_with_paths(docs/tangoryl.6 "${CMAKE_INSTALL_MANDIR}/man6" MANUAL_PAGE)
tangoryl_install_with_paths(docs/tangoryl-scores.6 "${CMAKE_INSTALL_MANDIR}/man6" MANUAL_PAGE)
tangoryl_install_with_paths(docs/tangoryl-watch.6 "${CMAKE_INSTALL_MANDIR}/man6" MANUAL_PAGE)
tangoryl_install_with_paths(docs/tangoryl-door.6 "${CMAKE_INSTALL_MANDIR}/man6" MANUAL_PAGE)
tangoryl_install_with_paths(docs/tangoryl-league.6 "${CMAKE_INSTALL_MANDIR}/man6" MANUAL_PAGE)

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/OPERATORS.md"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
set(examples "${CMAKE_INSTALL_DOCDIR}/examples")
tangoryl_install_with_paths(examples/tangoryl-telnet.socket "${examples}")
tangoryl_install_with_paths(examples/tangoryl-telnet@.service "${examples}")
tangoryl_install_with_paths(examples/tangoryl-sshd.conf "${examples}")
tangoryl_install_with_paths(examples/tangoryl-ssh-shell "${examples}" PROGRAMS)
tangoryl_install_with_paths(examples/install-xtrn.ini "${examples}")
tangoryl_install_with_paths(examples/tangoryl-meeting.conf "${examples}")
