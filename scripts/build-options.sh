# Sourced by run.sh and test.sh. The optimised build users run is the one the tests check: one
# folder and one set of options, so running the application after the tests (or the other way
# round) compiles nothing twice.
olvar_common_options=(-G Ninja -DOLVAR_SHARED_MODULES=ON)
# Every benchmark is built only in the optimised build, where benchmarks are run; the sanitizer
# build has the two its health check runs.
olvar_release_build=build/release
# Line tables (-g1) are all a crash's backtrace needs, and compile a twentieth faster than full
# debug information.
olvar_release_options=("${olvar_common_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DOLVAR_SANITIZE=OFF -DOLVAR_BUILD_BENCH=ON)
olvar_common_options+=(-DOLVAR_BUILD_BENCH=OFF)
# What scripts/run.sh starts: the application, the widgets program and the local backend (the human
# check's engine comes along with the application).
olvar_release_programs=(olvar-planner olvar-planner-widgets olvar-local-backend)
