quillmere_bench(close SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/close_bench.cpp LIBS qm_app)
target_include_directories(bench_close PRIVATE ${PROJECT_SOURCE_DIR}/tests)
