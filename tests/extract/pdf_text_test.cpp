// PDF text through the helper process: a readable document, damaged ones, and a helper that
// fails, crashes or hangs. None of them may take the calling process down.
#include <gtest/gtest.h>

#include <random>

#include "ruk/extract/extract_text.hpp"
#include "ruk/extract/pdf_text.hpp"

namespace ruk::extract {
namespace {

// A one-page PDF with a standard font, its cross-reference table computed.
std::string hello_pdf() {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Hello PDF world) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto offset : offsets) {
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(PdfText, ReadsTheTextOfEveryPage) {
  EXPECT_EQ(extract_text("application/pdf", hello_pdf()), std::string("Hello PDF world"));
}

TEST(PdfText, DamagedDocumentsAreUnreadable) {
  const std::string pdf = hello_pdf();
  for (const std::string& bytes : {std::string(), std::string("not a pdf"), std::string("%PDF-1.4\n%%EOF"),
                                   pdf.substr(0, 60)}) {
    const auto text = extract_text("application/pdf", bytes);
    EXPECT_FALSE(text) << bytes;
  }
}

// Random damage may give text or an error; it never ends this process.
TEST(PdfText, RandomDamageNeverReachesTheCaller) {
  const std::string pdf = hello_pdf();
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::string bytes = pdf;
    for (int i = 0; i < 12; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    (void)extract_text("application/pdf", bytes);
  }
  SUCCEED();
}

TEST(PdfText, AHelperThatFailsCrashesOrHangsGivesNoText) {
  PdfLimits limits;
  limits.helper = "/bin/false";
  EXPECT_EQ(pdf_text(hello_pdf(), limits).error(), ExtractError::kUnreadable);
  limits.helper = "/nonexistent/ruk-pdf-text";
  EXPECT_EQ(pdf_text(hello_pdf(), limits).error(), ExtractError::kUnreadable);
  limits.helper = "/bin/sleep";  // "sleep 20 <bytes>" outlives the deadline and is killed
  limits.deadline = std::chrono::milliseconds{200};
  EXPECT_EQ(pdf_text(hello_pdf(), limits).error(), ExtractError::kUnreadable);
}

}  // namespace
}  // namespace ruk::extract
