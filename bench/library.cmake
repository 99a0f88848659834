quillmere_bench(library SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/library_bench.cpp LIBS qm_library qm_board qm_image qm_jobs)
