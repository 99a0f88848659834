quillmere_bench(sort SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sort_bench.cpp LIBS qm_app)
