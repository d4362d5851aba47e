// The one check of a path to send the browser back to.
#include <gtest/gtest.h>

#include "lib/web/url.hpp"

TEST(Url, LokalerPfad) {
    for (const char* p : {"/", "/housekeeping", "/housekeeping?von=2025-03-01&bis=2025-03-29",
                          "/buchung/3#dokumente", "/a//b"})
        EXPECT_TRUE(web::is_local_path(p)) << p;
    for (const char* p :
         {"", "housekeeping", "http://evil.example/", "//evil.example", "/\\evil.example", "/a\\b",
          "\\/evil.example", "/a\tb", "/a\r\nb", "/a\x7f"})
        EXPECT_FALSE(web::is_local_path(p)) << p;
}
