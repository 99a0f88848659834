quillmere_bench(interaction SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interaction_bench.cpp LIBS qm_app)
