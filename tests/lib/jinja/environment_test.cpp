// Loader, cache, errors, native functions and concurrent rendering.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/jinja/jinja.hpp"

namespace fs = std::filesystem;
using jinja::Context;
using jinja::Json;
using jinja::Value;

namespace {

// A directory of its own for one test, removed with its contents at the end of the scope. The
// object's address is part of the name because one test holds two of them at once, where the
// process id alone would clash.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("jinja-test-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text,
               std::optional<fs::file_time_type> mtime = {}) const {
        fs::create_directories((path / name).parent_path());
        // The temporary stream closes at the end of this statement. That has to come before the
        // time is set, as a later flush would overwrite it.
        std::ofstream(path / name, std::ios::binary) << text;
        if (mtime) fs::last_write_time(path / name, *mtime);
    }
};

// Wraps another loader and rewrites the source, like a translating layer would.
struct UpperLoader : jinja::Loader {
    std::shared_ptr<jinja::Loader> inner;
    // Shared, because the check handed out with each source holds it too and may outlive this
    // loader. An odd value switches the rewriting on, an even one leaves the text alone.
    std::shared_ptr<std::atomic<int>> generation = std::make_shared<std::atomic<int>>(0);
    jinja::Source get_source(const jinja::Environment& env,
                             const std::string& name) const override {
        jinja::Source s = inner->get_source(env, name);
        // Read once, so that the rewritten text and the check below belong to the same generation
        // even if the counter moves meanwhile.
        const int gen = *generation;
        std::string rewritten;
        for (size_t i = 0; i < s.text.size(); ++i) {
            if (s.text.compare(i, 5, "Hallo") == 0 && gen % 2 == 1) {
                rewritten += "Hello";
                // Together with the loop's own step this skips the five letters of "Hallo".
                i += 4;
            } else {
                rewritten += s.text[i];
            }
        }
        s.text = rewritten;
        auto check = s.uptodate;
        auto g = generation;
        // Current only while the generation is unchanged and the inner loader agrees; an inner
        // source without a check counts as current.
        s.uptodate = [check, g, gen] { return *g == gen && (!check || check()); };
        return s;
    }
    std::vector<std::string> list_templates() const override { return inner->list_templates(); }
};

TEST(Loader, FileSystemLoaderReloadsChangedFilesAndRefusesEscapes) {
    TempDir dir;
    // Explicit times in the past make each change visible or invisible on purpose, independent of
    // the clock's resolution and the speed of the test.
    const auto t0 = fs::file_time_type::clock::now() - std::chrono::hours(1);
    dir.write("page.html", "v1 {{ x }}", t0);
    dir.write("sub/part.txt", "part");
    TempDir outside;
    outside.write("secret.txt", "secret");

    jinja::Environment env;
    env.set_loader(std::make_shared<jinja::FileSystemLoader>(dir.path));
    EXPECT_EQ(env.render("page.html", Json{{"x", "<"}}), "v1 &lt;");
    const auto first = env.get_template("page.html");
    // Compares the template pointers: the same object comes back, not an equal one parsed again.
    EXPECT_EQ(env.get_template("page.html"), first);  // cached

    dir.write("page.html", "v2 {{ x }}", t0 + std::chrono::seconds(5));
    // A template already handed out can tell that its file changed, yet it is replaced only when
    // the environment looks it up with auto-reload on.
    EXPECT_FALSE(first->is_uptodate());
    env.set_auto_reload(false);
    EXPECT_EQ(env.render("page.html", Json{{"x", 1}}), "v1 1");  // no check without auto-reload
    env.set_auto_reload(true);
    EXPECT_EQ(env.render("page.html", Json{{"x", 1}}), "v2 1");

    dir.write("page.html", "v3", t0 + std::chrono::seconds(5));  // same mtime: not noticed
    env.set_auto_reload(false);
    // The missing x renders as empty text, which leaves the blank after "v2".
    EXPECT_EQ(env.render("page.html"), "v2 ");
    env.clear_cache();
    EXPECT_EQ(env.render("page.html"), "v3");

    EXPECT_EQ(env.render("sub/part.txt"), "part");
    // This file really exists, so the refusal below comes from the path and not from a missing
    // file. "sub/../page.html" is refused too, although it would end inside the root: a ".." part
    // is enough.
    const std::string rel = fs::relative(outside.path / "secret.txt", dir.path).generic_string();
    for (const std::string& bad : {rel, (outside.path / "secret.txt").string(), std::string("../x"),
                                   std::string("sub/../page.html"), std::string("")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(env.get_template(bad), jinja::TemplateNotFound);
    }
    const auto names = env.loader()->list_templates();
    EXPECT_EQ(names, (std::vector<std::string>{"page.html", "sub/part.txt"}));
}

// The cache must ask the wrapper's check, not just the file's time: the file never changes here,
// only the generation does. Moving it from 0 to 1 makes the stored check fail, so the next render
// fetches the source again and gets "Hello".
TEST(Loader, WrappingLoaderRewritesSourceAndItsCheckDecidesReuse) {
    TempDir dir;
    dir.write("greet.html", "Hallo {{ name }}");
    auto wrap = std::make_shared<UpperLoader>();
    wrap->inner = std::make_shared<jinja::FileSystemLoader>(dir.path);
    jinja::Environment env;
    env.set_loader(wrap);
    env.set_auto_reload(true);
    EXPECT_EQ(env.render("greet.html", Context{{"name", "Eva"}}), "Hallo Eva");
    const auto cached = env.get_template("greet.html");
    EXPECT_EQ(env.get_template("greet.html"), cached);
    *wrap->generation = 1;  // e.g. the interface language changed
    EXPECT_EQ(env.render("greet.html", Context{{"name", "Eva"}}), "Hello Eva");
    EXPECT_NE(env.get_template("greet.html"), cached);
    EXPECT_EQ(env.loader()->list_templates(), std::vector<std::string>{"greet.html"});
}

TEST(Errors, NameTemplateAndLine) {
    jinja::Environment env;
    env.set_loader(std::make_shared<jinja::MapLoader>(std::map<std::string, std::string>{
        {"unclosed.html", "a\n{% if x %}\nb\n"},
        {"badexpr.html", "line1\nline2 {{ 1 + }}"},
        {"unknown.html", "\n\n{% frobnicate %}"},
        {"nofilter.html", "{{ x|nosuchfilter }}"},
        {"wrongend.html", "{% for x in y %}\n{% endif %}"},
        {"unterminated.html", "{{ 'abc }}"},
        {"runtime.html", "ok\n{{ 1 // 0 }}"},
        {"undefcall.html", "\n\n\n{{ nope() }}"},
        {"inmacro.html", "{% macro m() %}\n{{ 'a' < 1 }}{% endmacro %}{{ m() }}"},
        {"includes.html", "{% include 'gone.html' %}"},
    }));
    // The flag syntax tells which of the two error classes must arrive; line counts from 1.
    struct Case {
        std::string name;
        bool syntax;
        int line;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"unclosed.html", true, 3, "opened on line 2"},
        {"badexpr.html", true, 2, "expected an expression"},
        {"unknown.html", true, 3, "frobnicate"},
        {"nofilter.html", true, 1, "nosuchfilter"},
        {"wrongend.html", true, 2, "expected 'else' or 'endfor'"},
        {"unterminated.html", true, 1, "string"},
        {"runtime.html", false, 2, "division"},
        {"undefcall.html", false, 4, "not callable"},
        {"inmacro.html", false, 2, "not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            env.render(c.name);
            ADD_FAILURE() << "no error";
        } catch (const jinja::TemplateSyntaxError& e) {
            // Each handler checks the flag, so an error of the right wording but the wrong class
            // still fails the case.
            EXPECT_TRUE(c.syntax) << e.what();
            EXPECT_EQ(e.template_name(), c.name);
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        } catch (const jinja::TemplateRuntimeError& e) {
            EXPECT_FALSE(c.syntax) << e.what();
            EXPECT_EQ(e.template_name(), c.name);
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    // Kept out of the table since these raise a third class: a missing include and a missing main
    // template are reported alike.
    EXPECT_THROW(env.render("includes.html"), jinja::TemplateNotFound);
    EXPECT_THROW(env.render("absent.html"), jinja::TemplateNotFound);
}

TEST(Environment, NativeFunctionsFiltersTestsAndContextProcessors) {
    jinja::Environment env;
    env.add_filter("eur", [](const Value& v, const jinja::Args& a) {
        // One lookup serves the first positional argument and the keyword lang; null means neither
        // was given, which yields "5 EUR" without a suffix.
        const Value* lang = a.get(0, "lang");
        return Value(v.str() + " EUR" + (lang ? "/" + lang->str() : std::string()));
    });
    env.add_test("big",
                 [](const Value& v, const jinja::Args&) { return v.json().get<double>() > 100; });
    env.add_global("url_for", Value::function([](const jinja::Args& a) {
                       std::string url = "/" + a.pos.at(0).str();
                       for (const auto& [k, v] : a.kw) url += "/" + k + "=" + v.str();
                       return Value(url);
                   }));
    // Markup passes the autoescaping of x.html unchanged, whereas the plain string "<1>" from rows
    // comes out escaped.
    env.add_global(
        "icon", Value::function([](const jinja::Args&) { return Value(jinja::Markup{"<svg/>"}); }));
    env.add_global("SITE", Value("global"));
    int calls = 0;
    // The names overlap on purpose to show the precedence: SITE from the processor beats the
    // global, and user passed to render beats the processor.
    env.add_context_processor([&calls] {
        ++calls;
        return Context{{"LANG", "de"}, {"SITE", "processor"}, {"user", "proc-user"}};
    });
    const std::string src =
        "{{ 5|eur }} {{ 5|eur('en') }} {{ 200 is big }} {{ url_for('gast', gid=3) }} {{ icon() }} "
        "{{ LANG }} {{ SITE }} {{ user }} {{ rows[0].a }}";
    const auto t = env.from_string(src, "x.html");
    Json rows = Json::array({Json{{"a", "<1>"}}});
    EXPECT_EQ(t->render(Context{{"user", "passed"}, {"rows", Value::ref(rows)}}),
              "5 EUR 5 EUR/en True /gast/gid=3 <svg/> de processor passed &lt;1&gt;");
    // One call per render, though the template reads several of the processor's names.
    EXPECT_EQ(calls, 1);
    // A filter throwing names the template and line.
    env.add_filter("boom", [](const Value&, const jinja::Args&) -> Value {
        throw std::runtime_error("kaputt");
    });
    try {
        env.from_string("\n{{ 1|boom }}", "f.html")->render();
        ADD_FAILURE();
    } catch (const jinja::TemplateRuntimeError& e) {
        EXPECT_EQ(e.line(), 2);
        EXPECT_NE(std::string(e.what()).find("kaputt"), std::string::npos);
    }
}

// Renders one environment from eight threads and compares each result with a text made beforehand
// on a single thread. Inheritance, a namespace and loop variables are in the template because
// state shared between renders would show up in them.
TEST(Environment, ConcurrentRenderingGivesSameOutput) {
    jinja::Environment env;
    env.set_loader(std::make_shared<jinja::MapLoader>(std::map<std::string, std::string>{
        {"base.html", "<h1>{% block title %}{% endblock %}</h1>{% block body %}{% endblock %}"},
        {"page.html",
         "{% extends 'base.html' %}{% block title %}{{ title }}{% endblock %}{% block body %}"
         "{% set ns = namespace(n=0) %}{% for r in rows %}{% set ns.n = ns.n + r.v %}"
         "<p>{{ loop.index }} {{ r.name|upper }} {{ '%.2f'|format(r.v) }}</p>{% endfor %}{{ ns.n }}"
         "{% endblock %}"},
    }));
    Json rows = Json::array();
    for (int i = 0; i < 200; ++i)
        rows.push_back(Json{{"name", "n<" + std::to_string(i)}, {"v", i * 0.5}});
    const Json data{{"title", "T&"}, {"rows", rows}};
    const std::string expected = env.render("page.html", data);
    // Pins down the reference text itself, or a wrong but stable output would pass. The last row
    // has index 200 and value 199 * 0.5 = 99.50; the sum is 0.5 * 19900 = 9950.0.
    ASSERT_NE(expected.find("<h1>T&amp;</h1>"), std::string::npos);
    ASSERT_NE(expected.find("<p>200 N&lt;199 99.50</p>9950.0"), std::string::npos);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // One thread empties the cache five times in its 50 rounds, so templates are
                // dropped and loaded again while others are rendering them.
                if (t == 0 && i % 10 == 0) env.clear_cache();
                if (env.render("page.html", data) != expected) ++mismatches;
            }
        });
    // Joined before the counter is read and before env and data, which the threads hold by
    // reference, go out of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
