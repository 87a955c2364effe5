# Compiler settings shared by every target, and the rule that keeps the libraries' layers one-way.

# Warnings every target is built with; errors only when TANGORYL_WERROR is on (CI, developers), so
# that a user's build with another compiler never stops on a new warning.
add_library(tangoryl_warnings INTERFACE)
target_compile_options(tangoryl_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
    # GoogleTest's parameter-name lambdas shadow the macro's own names: a test target opts out
    # with the property TANGORYL_ALLOW_SHADOW (its own -Wno-shadow would come before this).
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:TANGORYL_ALLOW_SHADOW>>>:-Wshadow>
    $<$<BOOL:${TANGORYL_WERROR}>:-Werror>)

# AddressSanitizer and UndefinedBehaviorSanitizer when TANGORYL_SANITIZE is on, otherwise nothing.
add_library(tangoryl_sanitize INTERFACE)
if(TANGORYL_SANITIZE)
    target_compile_options(tangoryl_sanitize INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(tangoryl_sanitize INTERFACE -fsanitize=address,undefined)
endif()
# With TANGORYL_FUZZ the same sanitizers, and the coverage that steers libFuzzer, in every target.
if(TANGORYL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TANGORYL_FUZZ needs clang++ (libFuzzer): the fuzz preset uses it")
    endif()
    target_compile_options(tangoryl_sanitize INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    target_link_options(tangoryl_sanitize INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
endif()

# Gives a target of this project the shared warnings and sanitizers.
function(tangoryl_target_defaults target)
    target_link_libraries(${target} PRIVATE tangoryl_warnings tangoryl_sanitize)
endfunction()

# Every caller is a process of its own, and a door keeps hundreds of them waiting at once: what
# one process costs by itself counts many times over. The shared libstdc++ costs each process
# about 80 kB of pages that its loader writes (relocations, the library's data), and the loader's
# symbol lookups for it are most of the work before the first byte (eight times the instructions
# of the rest); linked in, only the parts used are there, in the program's own text that every
# caller shares. Sections that nothing uses, and libraries that nothing needs, are left out.
# TANGORYL_STATIC_RUNTIME=OFF links the shared runtime, as a distribution's policy may ask; the
# sanitizers always use the shared one.
option(TANGORYL_STATIC_RUNTIME "Link libstdc++ and libgcc into the installed programs" ON)
add_library(tangoryl_program_link INTERFACE)
if(TANGORYL_STATIC_RUNTIME AND NOT TANGORYL_SANITIZE AND NOT TANGORYL_FUZZ)
    target_link_options(tangoryl_program_link INTERFACE
        -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
endif()

# A program that callers or operators run: the shared defaults and the lean link above.
function(tangoryl_program_defaults target)
    tangoryl_target_defaults(${target})
    target_link_libraries(${target} PRIVATE tangoryl_program_link)
endfunction()

# A library of src/: tangoryl_<name> from the sources in the current folder. Its headers are
# reachable as "<folder>/<header>.h" through an include root of its own: one link to the whole
# folder, or, where HEADERS names some, a link to each of those alone, so that two libraries can
# share a folder. A target sees only the headers of the libraries it links, so an include that
# goes against the layers does not compile.
#   tangoryl_library(<name> SOURCES <file>... [HEADERS <header>...] [DEPENDS <library>...])
function(tangoryl_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;HEADERS;DEPENDS")
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(include_root ${PROJECT_BINARY_DIR}/layer_include/${name})
    if(arg_HEADERS)
        # Anew each time, so that a header taken off the list is no longer reachable.
        file(REMOVE_RECURSE ${include_root})
        file(MAKE_DIRECTORY ${include_root}/${folder})
        foreach(header IN LISTS arg_HEADERS)
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header}
                ${include_root}/${folder}/${header} SYMBOLIC)
        endforeach()
    else()
        file(MAKE_DIRECTORY ${include_root})
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
    endif()
    add_library(tangoryl_${name} STATIC ${arg_SOURCES})
    target_include_directories(tangoryl_${name} PUBLIC $<BUILD_INTERFACE:${include_root}>)
    target_link_libraries(tangoryl_${name} PUBLIC ${arg_DEPENDS})
    tangoryl_target_defaults(tangoryl_${name})
endfunction()
