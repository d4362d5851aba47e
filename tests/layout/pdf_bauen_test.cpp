#include "layout/pdf_bauen.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/pdf/geometry.hpp"

namespace {

using pdf::mm;

// The log lines of one build: before the log is set up they go to standard error.
std::string protokoll_beim_bauen(const std::vector<pdf::FlowablePtr>& story) {
    pdf::Document doc;
    doc.page = pdf::PageSetup::a4_portrait(15 * mm, 15 * mm, 14 * mm, 17 * mm);
    doc.title = "Buchungsübersicht #7 – Jan de Vries";
    testing::internal::CaptureStderr();
    const std::string pdf = layout::pdf_bauen(doc, story);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pdf.starts_with("%PDF")) << pdf.substr(0, 20);
    return log;
}

TEST(PdfBauen, AbgeschnittenerInhaltStehtImProtokoll) {
    // an indivisible block taller than a page, after a page of its own
    const std::string log = protokoll_beim_bauen(
        {std::make_shared<pdf::Spacer>(10, 700), std::make_shared<pdf::Spacer>(10, 2000)});
    EXPECT_NE(log.find("WARNING PDF „Buchungsübersicht #7 – Jan de Vries“: Inhalt höher als eine "
                       "Seite, auf Seite 2 abgeschnitten"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("abgeschnitten"), log.rfind("abgeschnitten")) << log;
}

TEST(PdfBauen, OhneAbschneidenKeinEintrag) {
    EXPECT_EQ(protokoll_beim_bauen(
                  {std::make_shared<pdf::Spacer>(10, 700), std::make_shared<pdf::Spacer>(10, 700)}),
              "");
}

}  // namespace
