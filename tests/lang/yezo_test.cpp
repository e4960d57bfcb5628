#include "lang/yezo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "schema/rex_compile.hpp"
#include "schema/rex_match.hpp"

namespace bezo {
namespace {

struct LibraryTypes {
    std::string_view library;
    std::vector<std::string> types;  // in byte order
};

TEST(BuiltinTypeLibrary, EachLibraryParsesWithItsTypes) {
    const LibraryTypes cases[] = {
        {"std/core", {"b64", "bool", "float", "int", "null", "text"}},
        {"std/enc", {"bin", "csv", "html", "json", "md", "plain", "toml", "xml", "yaml"}},
        {"std/math", {"complex"}},
        {"std/net", {"email", "hostname", "port", "uri", "url"}},
        {"std/num", {"inf", "nan"}},
        {"std/time", {"date", "datetime", "localdatetime", "time"}},
    };
    for (const LibraryTypes& expected : cases) {
        const TypeLibrary* library = builtin_type_library(expected.library);
        ASSERT_NE(library, nullptr) << expected.library;
        EXPECT_EQ(library->name, expected.library);
        std::vector<std::string> names;
        for (const auto& [name, def] : library->types) {
            names.push_back(name);
            EXPECT_EQ(def.value, "") << name;
        }
        EXPECT_EQ(names, expected.types) << expected.library;
    }
}

TEST(BuiltinTypeLibrary, OnlyExactNamesAreBuiltIn) {
    for (std::string_view name : {"std/Core", "std/core/", "std/core 1", "std", "", "std/enc2", "acme/core"}) {
        EXPECT_EQ(builtin_type_library(name), nullptr) << name;
    }
}

TEST(BuiltinTypeLibrary, ConcurrentFirstUseSharesOneValue) {
    std::vector<const TypeLibrary*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = builtin_type_library("std/time"); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const TypeLibrary* library : seen) EXPECT_EQ(library, builtin_type_library("std/time"));
}

TEST(BuiltinTypeLibrary, EveryPatternCompiles) {
    for (std::string_view name : {"std/enc", "std/net", "std/num", "std/core", "std/math", "std/time"}) {
        for (const auto& [type, def] : builtin_type_library(name)->types) {
            for (const AnnotationItem& item : def.items) {
                const auto* constraint = std::get_if<Constraint>(&item.value);
                if (!constraint) continue;
                if (const auto* pattern = std::get_if<Constraint::Pattern>(&constraint->value)) {
                    EXPECT_TRUE(rex_compile(pattern->text).has_value()) << name << "/" << type;
                }
            }
        }
    }
}

// The compiled pattern of a std/net type that is defined by one pattern.
RexProgram net_pattern(std::string_view type) {
    const TypeDef& def = builtin_type_library("std/net")->types.at(std::string(type));
    EXPECT_EQ(def.items.size(), 1u);
    const auto& constraint = std::get<Constraint>(def.items.at(0).value);
    auto program = rex_compile(std::get<Constraint::Pattern>(constraint.value).text);
    EXPECT_TRUE(program.has_value());
    return std::move(*program);
}

// Texts with an authority: valid as url and as uri.
const std::string_view kUrls[] = {
    "http://example.com",
    "https://user:p%41ss@example.com:8080/a/b;c?q=1&r=%2F#frag/x?y",
    "ftp://[2001:db8::7]/c=GB?objectClass?one",
    "http://[::1]:80/",
    "http://[::]/",
    "http://[::ffff:192.0.2.128]/",
    "http://[1:2:3:4:5:6:7:8]/",
    "http://[1:2:3:4:5:6:1.2.3.4]",
    "http://[1::]/",
    "http://[1:2:3:4:5:6:7::]/",
    "http://[v7.fe:80]/",
    "http://192.168.0.1:/",
    "file:///etc/hosts",
    "s://h/'quoted'(x)*",
    "http://example.com?#",
    "s://",
};

TEST(BuiltinNetTypes, UrlAcceptsAuthorityForms) {
    const RexProgram url = net_pattern("url");
    const RexProgram uri = net_pattern("uri");
    for (std::string_view text : kUrls) {
        EXPECT_TRUE(rex_is_match(url, text)) << text;
        EXPECT_TRUE(rex_is_match(uri, text)) << text;
    }
}

TEST(BuiltinNetTypes, UriAcceptsEveryHierarchicalPartButUrlNeedsAnAuthority) {
    const RexProgram url = net_pattern("url");
    const RexProgram uri = net_pattern("uri");
    for (std::string_view text : {
             "mailto:John.Doe@example.com",
             "news:comp.infosystems.www.servers.unix",
             "tel:+1-816-555-1212",
             "urn:isbn:0451450523",
             "a:",
             "a:/",
             "a:/b//c",
             "x-y.z+w:rest//with//slashes?q#f",
             "http:x",
         }) {
        EXPECT_TRUE(rex_is_match(uri, text)) << text;
        EXPECT_FALSE(rex_is_match(url, text)) << text;
    }
}

TEST(BuiltinNetTypes, UriAndUrlRefuseMalformedTexts) {
    const RexProgram url = net_pattern("url");
    const RexProgram uri = net_pattern("uri");
    for (std::string_view text : {
             "",
             "example.com",
             "1http://x",
             "://x",
             "http://exa mple.com",
             "http://example.com/a b",
             "http://[::g]/",
             "http://[1:2:3:4:5:6:7:8:9]/",
             "http://[1::2::3]/",
             "http://[12345::]/",
             "http://[1.2.3.4]/",
             "http://[::1.2.3.256]/",
             "http://[::1/",
             "http://[v.x]/",
             "http://host:80a/",
             "http://%zz/",
             "http://x/%2",
             "http://a@b@c/",
             "http://x/a#b#c",
             "http://a\"b/",
             "http://x/<y>",
             "http://\xC3\xA9.com/",
             "a:b\\c",
             "http://x/\n",
         }) {
        EXPECT_FALSE(rex_is_match(uri, text)) << text;
        EXPECT_FALSE(rex_is_match(url, text)) << text;
    }
}

struct LibraryFailure {
    std::string_view text;
    Error error;
};

TEST(ParseTypeLibrary, RefusesMalformedTexts) {
    const LibraryFailure cases[] = {
        {"", Error::Lex(LexErrorKind::FormatKind, 1)},
        {"// no declaration\n!int\n&a=\n", Error::Lex(LexErrorKind::FormatKind, 1)},
        {".!yezo 1\n&a=\n", Error::Lex(LexErrorKind::FormatKind, 1)},
        {".!yezo x\n&a=1", Error::Lex(LexErrorKind::MissingFinalEol, 0)},
        {".!yezo 2 x\n", Error::Lex(LexErrorKind::UnsupportedVersion, 1)},
        {".!yezo x\n&a b=\n", Error::Lex(LexErrorKind::InvalidKey, 2)},
        {".!yezo x\n&x=\n!int\n&x=\n", Error::Other("duplicate type definition in .yezo: &x")},
        {".!yezo x\na=1\n", Error::Other("unexpected .yezo content line: a")},
        {".!yezo x\n!int?src\n&a=\n", Error::Other("bad constraint line in .yezo: !int?src")},
        {".!yezo x\n&a=\n!int\n", Error::Other("trailing constraint line(s) in .yezo with no &name= definition")},
        {"!int\n", Error::Other("trailing constraint line(s) in .yezo with no &name= definition")},
        {".!yezo x\n(/a)\n", Error::Other("unsupported .yezo line: NsOpen(\"/a\")")},
        {".!yezo x\n[]\n", Error::Other("unsupported .yezo line: SectionClose")},
    };
    for (const LibraryFailure& c : cases) {
        const Result<TypeLibrary> library = parse_type_library(c.text);
        ASSERT_FALSE(library.has_value()) << c.text;
        EXPECT_EQ(library.error(), c.error) << c.text << " gave " << error_debug(library.error());
    }
}

TEST(ParseTypeLibrary, CollectsPendingItemsPerDefinition) {
    const Result<TypeLibrary> library = parse_type_library(
        "#!/usr/bin/env tool\n"
        ".!yezo 1.0 acme/first\n"
        ".!yezo acme/types\n"
        ".!yezo 1\n"
        "// two lines of items for a\n"
        "!int\n"
        "[0,9] ..num\n"
        "&a=\n"
        "&b=kept as written\n"
        "\n"
        "{x,y}\n"
        "&c=\n");
    ASSERT_TRUE(library.has_value()) << error_debug(library.error());
    EXPECT_EQ(library->name, "acme/types");
    ASSERT_EQ(library->types.size(), 3u);

    const auto a_items = split_annotation_line("!int [0,9] ..num");
    EXPECT_EQ(library->types.at("a").items, *a_items);
    EXPECT_TRUE(library->types.at("b").items.empty());
    EXPECT_EQ(library->types.at("b").value, "kept as written");
    EXPECT_EQ(library->types.at("c").items, *split_annotation_line("{x,y}"));
}

}  // namespace
}  // namespace bezo
