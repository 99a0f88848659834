// Small PDF documents written by the tests themselves: pages of chosen sizes, each with a red
// square 10 points in from its lower-left corner on white, and a password-protected variant.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct PdfPage {
    double width = 612.0, height = 792.0;  // points
};

struct PdfOptions {
    bool encrypted = false;  // a standard security handler whose user password is not empty
    bool text = false;       // also 60 lines of Helvetica, for pages that take work to draw
};

inline std::string make_pdf(const std::vector<PdfPage>& pages, PdfOptions opt = {}) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (std::size_t k = 0; k < pages.size(); ++k) kids += std::to_string(3 + 2 * k) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    std::string square = "1 0 0 rg 10 10 50 50 re f\n";
    if (opt.text)
        for (int line = 0; line < 60; ++line)
            square += "BT /F1 11 Tf 0 0 0 rg 40 " + std::to_string(800 - 13 * line) +
                      " Td (Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog, "
                      "again and again, until the page is full.) Tj ET\n";
    const std::string font = " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    for (const auto& p : pages) {
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %.2f %.2f]", p.width, p.height);
        object("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) + font + " /Contents " +
               std::to_string(offsets.size() + 2) + " 0 R >>");
        object("<< /Length " + std::to_string(square.size()) + " >>\nstream\n" + square + "endstream");
    }
    std::string trailer_extra;
    if (opt.encrypted) {
        // O and U that no empty password matches
        const std::string o(64, 'A'), u(64, 'B');
        object("<< /Filter /Standard /V 1 /R 2 /O <" + o + "> /U <" + u + "> /P -44 >>");
        trailer_extra = " /Encrypt " + std::to_string(offsets.size()) +
                        " 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R" + trailer_extra + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string make_pdf(std::size_t n, PdfPage page = {}, PdfOptions opt = {}) {
    return make_pdf(std::vector<PdfPage>(n, page), opt);
}

}  // namespace support
