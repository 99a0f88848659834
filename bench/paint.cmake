# One painted frame of a large board with the real ImGui painter (headless), and the memory a
# board of large photos takes while scrolled across. Needs the windowed build's ImGui.
if(QUILLMERE_GUI)
  quillmere_bench(paint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/paint_bench.cpp
                  LIBS qm_app qm_ui PkgConfig::IMGUI)
endif()
