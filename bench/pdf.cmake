quillmere_bench(pdf SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pdf_bench.cpp LIBS qm_pdf qm_jobs)
target_include_directories(bench_pdf PRIVATE ${PROJECT_SOURCE_DIR}/tests)
