# Configures, builds (in WORK_DIR) and installs the program with its prefix STAGE_ROOT/usr, a folder
# inside WORK_DIR, as an operator would with a prefix of their own. Run with cmake -P and
# SOURCE_DIR, WORK_DIR, STAGE_ROOT, GENERATOR and CXX_COMPILER set.
file(REMOVE_RECURSE "${WORK_DIR}/root")
foreach(step
        "-S;${SOURCE_DIR};-B;${WORK_DIR}/build;-G;${GENERATOR};-DCMAKE_BUILD_TYPE=Release;-DTANGORYL_TESTS=OFF;-DCMAKE_CXX_COMPILER=${CXX_COMPILER};-DCMAKE_INSTALL_PREFIX=${STAGE_ROOT}/usr;-DCMAKE_INSTALL_BINDIR=games"
        "--build;${WORK_DIR}/build;--target;tangoryl;tangoryl-scores;tangoryl-watch;tangoryl-league;--parallel;4"
        "--install;${WORK_DIR}/build")
    execute_process(COMMAND ${CMAKE_COMMAND} ${step} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake ${step} failed: ${result}")
    endif()
endforeach()
