// Build-time generator: turns one translator's PO file into the C++ table of that language.
//   qm_i18n_gen <input.po> <function name> <output.cpp>
// Exits with status 1 and names each problem when the PO file is rejected, which fails the build.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "i18n/gen/po.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: qm_i18n_gen <input.po> <function name> <output.cpp>\n";
    return 2;
  }
  const std::filesystem::path input = argv[1];
  const std::filesystem::path output = argv[3];

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "error: cannot read translation file " << input.string() << "\n";
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();

  auto entries = i18n::po::parse(buffer.str(), input.string());
  if (!entries) {
    std::cerr << entries.error() << "\nerror: translation file " << input.string()
              << " rejected; fix the lines above\n";
    return 1;
  }

  const std::string text = i18n::po::write_cpp(*entries, argv[2], input.filename().string());
  std::error_code ec;
  std::filesystem::create_directories(output.parent_path(), ec);
  std::filesystem::path tmp = output;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "error: cannot write " << tmp.string() << "\n";
      return 1;
    }
  }
  std::filesystem::rename(tmp, output, ec);
  if (ec) {
    std::cerr << "error: cannot write " << output.string() << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
