// Build tool: writes a C++ source that carries a file's bytes, so the executable needs no file
// beside it. Usage: embed <input> <output.cpp> <function name>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed <input> <output.cpp> <function>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "embed: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from " << argv[1] << "; do not edit.\n"
      << "#include <string_view>\n"
      << "namespace tmr::embedded {\nnamespace {\nconst unsigned char kBytes[] = {";
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n";
    auto c = static_cast<unsigned char>(bytes[i]);
    out << "0x" << kHex[c >> 4] << kHex[c & 0xF] << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n}  // namespace\n"
      << "std::string_view " << argv[3] << "() {\n"
      << "  return {reinterpret_cast<const char*>(kBytes), " << bytes.size() << "u};\n}\n"
      << "}  // namespace tmr::embedded\n";
  return out ? 0 : 1;
}
