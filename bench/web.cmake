quillmere_bench(web SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/web_bench.cpp LIBS qm_web)
target_include_directories(bench_web PRIVATE ${PROJECT_SOURCE_DIR}/tests)
