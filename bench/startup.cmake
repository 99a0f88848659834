# The whole program's start to its first painted frame, with and without the fallback fonts
# (needs an X server and user namespaces). Needs the windowed build.
if(QUILLMERE_GUI)
  quillmere_bench(startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp LIBS qm_ui PkgConfig::IMGUI PkgConfig::X11)
  add_dependencies(bench_startup quillmere)
  target_compile_definitions(bench_startup PRIVATE QUILLMERE_EXE="$<TARGET_FILE:quillmere>")
endif()
