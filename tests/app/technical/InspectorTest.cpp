// The node inspector, the raw trace and the tool runner in the window: what
// they show of the selection, where their clicks lead, and tool calls to a
// real SDK peer, confirmed unless read-only.

#include "TechnicalTestSupport.h"
#include "app/kit/DisclosureGroup.h"
#include "app/kit/QLTheme.h"
#include "app/technical/NodeInspector.h"
#include "app/technical/RawText.h"
#include "app/technical/RawTextView.h"
#include "app/technical/RawWorkspace.h"
#include "app/technical/ToolRunner.h"
#include "support/McpPeer.h"
#include "support/ReportBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

namespace quorilanth {
namespace {

using test::exchange;
using test::settle;
using test::tabWalk;
using test::waitUntil;
using test::walkedTo;

class Inspector : public test::TechnicalWindow {
public:
    bool dataGroupOpen() const {
        return find("ql-inspector-content")->findChild<DisclosureGroup*>()->isExpanded();
    }
};

TEST_F(Inspector, CopiesTheStoredURLAndOpensOnlyWhatThePolicyAllows) {
    const struct {
        std::optional<std::string> url;
        bool developerMode;
        std::optional<QString> opened;
    } cases[] = {
        {"https://x.example/a.json#frag", false, "https://x.example/a.json"},
        {"https://x.example", false, "https://x.example/"},
        {"http://x.example/b", true, std::nullopt},
        {"https://user:secret@x.example/", false, std::nullopt},
        {"https://x.example/a b", false, std::nullopt},
        {std::nullopt, false, std::nullopt},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("no URL"));
        ScanReport report("https://x.example/");
        report.nodes.emplace_back("n", NodeKind::manifest, "n", c.url, FindingStatus::found);
        store->setDeveloperMode(c.developerMode);
        load(report, WorkspaceTab::overview, "n");
        opened.clear();
        EXPECT_EQ(shown("ql-inspector-url"), c.url.has_value());
        EXPECT_EQ(shown("ql-inspector-open-page"), c.opened.has_value());
        if (c.url) {
            click("ql-inspector-copy-url");
            EXPECT_EQ(clipboard(), QString::fromStdString(*c.url));
        }
        if (c.opened) {
            click("ql-inspector-open-page");
            EXPECT_EQ(opened, QStringList{*c.opened});
        }
    }
}

TEST_F(Inspector, ShowsTheExchangeTheRelationsAndTheData) {
    ScanReport report("https://x.example/");
    Evidence failed("https://x.example/a", "GET"), probe("https://x.example/a", "OPTIONS"),
        other("https://x.example/b", "GET");
    failed.durationMS = 12.9;
    report.evidence = {failed, probe, other};
    report.nodes.emplace_back("a", NodeKind::manifest, "Node A", "https://x.example/a",
                              FindingStatus::found);
    report.nodes.back().evidenceIDs = {failed.id, probe.id};
    report.nodes.back().metadata = JSONValue::parse(R"({"list":[1,2],"z":"/"})");
    report.nodes.emplace_back("b", NodeKind::endpoint, "Node B", std::nullopt,
                              FindingStatus::valid);
    report.nodes.back().issues = {"first", "second"};
    report.edges = {{"a", "b", "links", "", "$.b"},
                    {"a", "a", "self", "", ""},
                    {"b", "a", "back", "", "$.a"},
                    {"a", "gone", "refers", "", ""},
                    {"a", "b", "links", "", "$.c"}};
    open();
    load(report, WorkspaceTab::overview, "a");
    EXPECT_FALSE(shown("ql-inspector-empty") || shown("ql-inspector-issues"));
    EXPECT_EQ(texts("ql-inspector-exchange", true).mid(0, 10),
              QStringList({"HTTP STATUS", "No response", "CONTENT TYPE", "", "LATENCY", "12 ms",
                           "TLS", "Not verified", "REMOTE IP", "\u2014"}));
    EXPECT_EQ(texts("ql-inspector-linked"), QStringList{"2 LINKED EXCHANGES"});
    auto* relations = find<QListView>("ql-inspector-relations");
    EXPECT_EQ(rows(relations), QStringList({"links Node B", "self Node A", "back Node B",
                                            "refers gone", "links Node B"}));

    // The open groups of the data stay while the same data is shown.
    find("ql-inspector-content")->findChild<DisclosureGroup*>()->setExpanded(true);
    store->setSelectedEvidenceID(other.id);
    settle();
    EXPECT_TRUE(dataGroupOpen());
    click("ql-inspector-raw");
    EXPECT_EQ(store->tab(), WorkspaceTab::raw);
    EXPECT_EQ(store->selectedEvidenceID(), other.id);
    find<QToolButton>("ql-inspector-copy-data")->click();
    EXPECT_EQ(clipboard().toStdString(), report.nodes[0].metadata.pretty());

    // A row selects its other end; the self edge re-selects the node and
    // forgets the chosen exchange.
    clickRow(relations, 1);
    EXPECT_EQ(store->selectedID(), "a");
    EXPECT_FALSE(store->selectedEvidenceID());
    clickRow(relations, 0);
    EXPECT_EQ(store->selectedID(), "b");
    EXPECT_FALSE(shown("ql-inspector-exchange"));
    EXPECT_TRUE(shown("ql-inspector-issues"));
    EXPECT_EQ(texts("ql-inspector-linked"), QStringList{"0 LINKED EXCHANGES"});
    store->select("a");
    settle();
    EXPECT_FALSE(dataGroupOpen()) << "another node's data starts with closed groups";
    clickRow(relations, 3);
    EXPECT_EQ(store->selectedID(), "gone");
    EXPECT_TRUE(shown("ql-inspector-empty"));
}

// Each fact of the exchange is as tall as the lines it draws, however its
// value wraps at the inspector's width and whatever value it showed before.
TEST_F(Inspector, EveryWrappedLineOfAnExchangeFactIsDrawn) {
    const struct {
        std::string contentType;
        std::optional<std::string> remoteIP;
    } exchanges[] = {
        {"text/plain", "127.0.0.1"},
        {"application/json; charset=utf-8", "2001:db8:85a3:0:0:8a2e:370:7334"},
        {"application/json; " + std::string(280, 'x'), std::string(90, '7')},
        {"", std::nullopt},
        {"application/json; charset=utf-8; profile=\"https://x.example/a-long-profile\"",
         "2001:0db8:85a3:0000:0000:8a2e:0370:7334%interface-with-a-long-name"},
    };
    ScanReport report("https://x.example/");
    report.nodes.emplace_back("n", NodeKind::manifest, "n", "https://x.example/a",
                              FindingStatus::found);
    for (const auto& e : exchanges) {
        Evidence hop("https://x.example/a", "GET");
        hop.statusCode = 200;
        hop.responseHeaders = {{"content-type", e.contentType}};
        hop.remoteIP = e.remoteIP;
        report.evidence.push_back(hop);
        report.nodes.back().evidenceIDs.push_back(hop.id);
    }
    open();
    load(report, WorkspaceTab::overview, "n");
    auto* columns = find<QSplitter>("ql-columns");
    for (const int width : {320, 450})
        for (const Evidence& hop : report.evidence) {
            SCOPED_TRACE(std::to_string(width) + " " + std::string(hop.contentType()));
            QList<int> sizes = columns->sizes();
            sizes[1] += sizes[2] - width;
            sizes[2] = width;
            columns->setSizes(sizes);
            store->setSelectedEvidenceID(hop.id);
            settle();
            const QList<SelectableText*> facts =
                find("ql-inspector-exchange")->findChildren<SelectableText*>();
            ASSERT_EQ(facts.size(), 6);
            for (SelectableText* fact : facts) {
                SCOPED_TRACE(fact->accessibleDescription().toStdString());
                const int lines = int(fact->rowStarts().size());
                EXPECT_EQ(fact->height(), fact->heightForWidth(fact->width()));
                EXPECT_GE(fact->height(), lines * fact->fontMetrics().height())
                    << lines << " lines at " << fact->width() << ": " << fact->text().toStdString();
            }
        }
    store->setSelectedEvidenceID(report.evidence[4].id);
    snapshot("inspector-wrapped-facts");
}

// The page of a node is made when a node is first chosen, not with the
// window; made then, it must show what a page made earlier shows.
TEST_F(Inspector, TheFirstChosenNodeShowsAsOneChosenLater) {
    ScanReport report("https://x.example/");
    Evidence fetched = exchange("https://x.example/a");
    fetched.statusCode = 200;
    report.evidence = {fetched};
    report.nodes.emplace_back("a", NodeKind::manifest, "Node A", "https://x.example/a",
                              FindingStatus::found);
    report.nodes.back().evidenceIDs = {fetched.id};
    report.nodes.back().metadata = JSONValue::parse(R"({"name":"A","list":[1]})");
    report.nodes.emplace_back("b", NodeKind::endpoint, "Node B", std::nullopt,
                              FindingStatus::invalid);
    report.nodes.back().issues = {"first", "second"};
    report.nodes.emplace_back("c", NodeKind::discovery, "Node C", std::nullopt,
                              FindingStatus::found);
    report.edges = {{"a", "b", "links", fetched.id, "$.b"}, {"b", "a", "back", "", ""}};
    // Every text the inspector shows, with the relation rows and the scroll.
    const auto seen = [&] {
        QStringList result;
        for (QWidget* widget : find("ql-inspector")->findChildren<QWidget*>())
            if (widget->isVisibleTo(view.get()) && !text(widget).isEmpty())
                result.append(widget->objectName() + ": " + text(widget));
        if (shown("ql-inspector-relations"))
            result += rows(find<QListView>("ql-inspector-relations"));
        if (auto* scroll = view->findChild<QScrollArea*>("ql-inspector-scroll"))
            result.append(QString::number(scroll->verticalScrollBar()->value()));
        return result;
    };
    for (const std::string node : {"a", "b", "c"}) {
        SCOPED_TRACE(node);
        open();
        EXPECT_FALSE(view->findChild<QWidget*>("ql-inspector-content"))
            << "made before anything was chosen";
        load(report, WorkspaceTab::overview, node);
        const QStringList first = seen();
        EXPECT_FALSE(shown("ql-inspector-empty"));
        EXPECT_TRUE(
            first.contains("ql-inspector-label: Node " + QString::fromStdString(node).toUpper()))
            << first.join(" | ").toStdString();
        // The same node again after another one and after none.
        store->select(node == "a" ? "b" : "a");
        settle();
        store->setSelectedID(std::nullopt);
        settle();
        EXPECT_TRUE(shown("ql-inspector-empty") && shown("ql-inspector"));
        store->select(node);
        settle();
        EXPECT_EQ(seen(), first);
        close();
    }
}

TEST_F(Inspector, ShowsIssuesUpToItsLimitAndCountsTheRest) {
    const std::size_t limit = NodeInspector::issueLimit;
    const struct {
        std::size_t issues;
        QStringList more;
    } cases[] = {
        {0, {}},
        {limit, {}},
        {limit + 3, {"3 more issues\u2026"}},
        {40000, {QString::number(40000 - limit) + " more issues\u2026"}},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.issues);
        ScanReport report("https://x.example/");
        report.nodes.emplace_back("n", NodeKind::discovery, "n", std::nullopt,
                                  FindingStatus::invalid);
        report.nodes.back().issues.assign(c.issues, "Malformed application/ld+json block.");
        load(report, WorkspaceTab::overview, "n");
        EXPECT_EQ(std::size_t(all("ql-inspector-issue").size()), std::min(c.issues, limit));
        EXPECT_EQ(texts("ql-inspector-more-issues"), c.more);
    }
}

// The exact name matters here: a site's direction controls show as code
// points in the label and cannot turn the name around.
TEST_F(Inspector, ShowsDirectionControlsInANameAsCodePoints) {
    ScanReport report("https://x.example/");
    report.nodes.emplace_back("t", NodeKind::tool, "\u202Egnp.exe", std::nullopt,
                              FindingStatus::valid);
    report.nodes.emplace_back("m", NodeKind::mcp, "\u05E9\u05E8\u05EA", std::nullopt,
                              FindingStatus::valid);
    open();
    load(report, WorkspaceTab::overview, "t");
    EXPECT_EQ(text(find("ql-inspector-label")), u"\u27E8U+202E\u27E9gnp.exe"_qs);
    load(report, WorkspaceTab::overview, "m");
    EXPECT_EQ(text(find("ql-inspector-label")), u"\u2068\u05E9\u05E8\u05EA\u2069"_qs);
}

// A row gives a relation and a name one line each: a break inside either
// reads as a space rather than joining the words.
TEST_F(Inspector, RelationRowsKeepTheirWordsApart) {
    ScanReport report("https://x.example/");
    report.nodes.emplace_back("a", NodeKind::manifest, "Node A", std::nullopt,
                              FindingStatus::found);
    report.nodes.emplace_back("b", NodeKind::endpoint, "Node\nB", std::nullopt,
                              FindingStatus::found);
    report.edges = {{"a", "b", "points\nto", "", ""},
                    {"a", "b", "tab\tand\r\nreturn", "", ""},
                    {"a", "b", "line\u2028para\u2029end", "", ""}};
    open();
    load(report, WorkspaceTab::overview, "a");
    EXPECT_EQ(rows(find<QListView>("ql-inspector-relations")),
              QStringList({"points to Node B", "tab and  return Node B", "line para end Node B"}));
}

// The first line of a raw row: the method whole beside a status that fits,
// both cut only when the room is short.
TEST(RawRowHead, TheMethodKeepsItsRoomBesideTheStatus) {
    const QFont font = QLTheme::font(9, QFont::Normal, QLTheme::Design::monospaced);
    const QFontMetrics metrics(font);
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const struct {
        QString method, status;
        int room;
        QString shownMethod, shownStatus;
    } cases[] = {
        {"GET", "200", width("GET 200"), "GET", "200"},
        {"GET", "9223372036854775807", width("GET 9223372036854775807"), "GET",
         "9223372036854775807"},
        {"OPTIONS", "0", width("OPTIONS 0"), "OPTIONS", "0"},
        {"GET\nX", "200", width("GET X 200"), "GET X", "200"},
    };
    for (const auto& c : cases) {
        const auto [method, status] = rawRowHead(c.method, c.status, font, c.room);
        EXPECT_EQ(method, c.shownMethod) << c.method.toStdString();
        EXPECT_EQ(status, c.shownStatus) << c.method.toStdString();
    }
    // Too little room: both shortened, the method keeping half of it.
    const int room = width("PROPFIND");
    const auto [method, status] = rawRowHead("PROPFIND", "123456789", font, room);
    EXPECT_TRUE(method.endsWith(QChar(0x2026)) && method.size() > 1) << method.toStdString();
    EXPECT_LE(width(method) + width(" ") + width(status), room);
}

// A location of one line takes one line of the list; a long one takes two.
TEST_F(Inspector, RawTraceRowsAreAsTallAsTheirLocations) {
    open();
    ScanReport report("https://x.example/");
    report.evidence = {exchange("https://x.example/llms.txt"),
                       exchange("https://x.example/" + std::string(200, 'p')),
                       exchange("https://x.example/a"), exchange("https://x.example/caff\u00E8"),
                       exchange("https://x.example/" + std::string(30, 'p'))};
    load(report, WorkspaceTab::raw);
    auto* list = find<QListView>("ql-raw-list");
    const auto height = [&](int row) {
        return list->visualRect(list->model()->index(row, 0)).height();
    };
    EXPECT_LT(height(0), height(1));
    EXPECT_EQ(height(0), height(2));
    EXPECT_EQ(height(0), height(3)); // measured as laid out, not as plain letters
    // Just past the width of the list: two lines, as painted.
    EXPECT_EQ(height(1), height(4));
    EXPECT_EQ(list->visualRect(list->model()->index(2, 0)).top(),
              list->visualRect(list->model()->index(1, 0)).bottom() + 1);
    snapshot("raw-row-heights");
}

// A method from a file reads as recorded, on the row and to a screen reader:
// one that only looks like GET does not pass for it.
TEST_F(Inspector, RawTraceRowsShowTheControlsInAMethod) {
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    const std::pair<std::string, QString> cases[] = {
        {"\u202ETEG", u"\u27E8U+202E\u27E9TEG"_qs},
        {"\u2068GET\u2069", u"\u27E8U+2068\u27E9GET\u27E8U+2069\u27E9"_qs},
        {"\u05E9\u05DC\u05D7", fsi + u"\u05E9\u05DC\u05D7"_qs + pdi},
        {"GET", "GET"},
    };
    ScanReport report("https://x.example/");
    QStringList shown;
    for (const auto& [method, expected] : cases) {
        report.evidence.push_back(exchange("https://x.example/a", method));
        shown << expected + " 0 /a";
    }
    open();
    load(report, WorkspaceTab::raw);
    auto* list = find<QListView>("ql-raw-list");
    EXPECT_EQ(rows(list), shown);
    EXPECT_EQ(rows(list, Qt::AccessibleTextRole), shown);
    const QImage image = list->viewport()->grab().toImage();
    const auto painted = [&](int row) {
        return image.copy(list->visualRect(list->model()->index(row, 0)));
    };
    EXPECT_NE(painted(0), painted(3));
}

TEST_F(Inspector, RawTraceMarksEveryRowOfTheSelectedID) {
    open();
    ScanReport report("https://x.example/");
    report.evidence = {exchange("https://x.example/a"), exchange("https://x.example/b"),
                       exchange("https://x.example/c")};
    report.evidence[2].id = report.evidence[0].id; // a hand-edited report
    load(report, WorkspaceTab::raw);
    auto* list = find<QListView>("ql-raw-list");
    auto marked = [&] {
        const QImage image = list->viewport()->grab().toImage();
        auto colour = [&](int row) {
            return image.pixelColor(list->visualRect(list->model()->index(row, 0)).topLeft() +
                                    QPoint(4, 4));
        };
        return QList<bool>{colour(0) != colour(1), colour(2) != colour(1)};
    };
    EXPECT_EQ(marked(), QList<bool>({false, false}));
    clickRow(list, 2);
    EXPECT_EQ(marked(), QList<bool>({true, true}));
}

TEST_F(Inspector, RawTraceListSelectsTheExchangeAndTheTextFollowsThePane) {
    open();
    ScanReport report("https://x.example/");
    report.evidence = {exchange("https://x.example/a"), exchange("https://x.example/b"),
                       exchange("https://x.example/mcp", "OPTIONS")};
    report.evidence[1].statusCode = 204;
    for (const auto& [id, kind, exchange] : {std::tuple{"https://x.example/mcp", NodeKind::mcp, 2},
                                             {"https://x.example/b", NodeKind::manifest, 1}}) {
        report.nodes.emplace_back(id, kind, id, std::nullopt, FindingStatus::found);
        report.nodes.back().evidenceIDs = {report.evidence[std::size_t(exchange)].id};
    }
    load(report, WorkspaceTab::raw, "https://x.example/mcp");
    auto* text = find<RawTextView>("ql-raw-text");
    auto* list = find<QListView>("ql-raw-list");
    EXPECT_EQ(rows(list), QStringList({"GET 0 /a", "GET 204 /b", "OPTIONS 0 /mcp"}));
    // Only an OPTIONS probe for the node: the last exchange, no row highlighted.
    EXPECT_TRUE(text->text().startsWith("HTTP 0 · "));
    store->select("https://x.example/b");
    settle();
    EXPECT_TRUE(text->text().startsWith("HTTP 204 · "));

    clickRow(list, 0);
    EXPECT_EQ(store->selectedEvidenceID(), report.evidence[0].id);
    click("ql-raw-view-headers");
    EXPECT_TRUE(text->text().startsWith("2026-01-31T08:05:09Z\n0 ms"));
    // A redraw with the same text keeps the reader's selection.
    text->select(2, 8);
    store->setSelectedID(std::string("https://x.example/mcp"));
    settle();
    EXPECT_EQ(text->selectedText(), "26-01-");
    click("raw-copy");
    EXPECT_EQ(clipboard(), QString::fromStdString(rawText(&report.evidence[0], RawPane::headers)));
}

// A report whose one server offers the given tools, each with a node.
ScanReport withTools(const std::string& server, const std::vector<std::string>& definitions) {
    ScanReport report(server);
    MCPServer offered(server);
    offered.status = FindingStatus::valid;
    for (const std::string& definition : definitions) {
        offered.tools.emplace_back(server, JSONValue::parse(definition));
        report.nodes.emplace_back(offered.tools.back().id(), NodeKind::tool,
                                  std::string(offered.tools.back().name()), std::nullopt,
                                  FindingStatus::valid);
    }
    report.servers = {offered};
    return report;
}

class Runner : public test::TechnicalWindow {
public:
    // Types into a field, or picks from a list, as the property's form offers.
    void fill(const std::vector<std::pair<QString, QString>>& values) {
        for (const auto& [property, text] : values) {
            if (auto* box = find<QComboBox>("ql-tool-field-" + property)) {
                box->setCurrentIndex(box->findText(text));
            } else {
                type("ql-tool-field-" + property, text);
            }
        }
    }
    void run() { click("tool-run"); }
    QMessageBox* alert() const { return find<QMessageBox>("ql-tool-confirm"); }
    // What the open alert would send, closing it with Cancel.
    std::optional<JSONValue> pending() {
        QMessageBox* box = alert();
        if (!box) return std::nullopt;
        const QString text = box->text();
        click("ql-tool-confirm-cancel");
        return JSONValue::parse(text.mid(text.indexOf("Arguments:\n") + 11).toStdString());
    }
    QString error() const {
        return shown("ql-tool-error") ? find<SelectableText>("ql-tool-error")->text() : QString();
    }
};

TEST_F(Runner, BuildsTheArgumentsEachPropertyDeclares) {
    open();
    load(withTools("https://x.example/mcp", {R"({"name":"t","inputSchema":{"properties":{
                        "s":{"type":"string"},"i":{"type":"integer"},"u":{},
                        "n":{"enum":[1,2]},"w":{"enum":["a","b"]},
                        "m":{"type":["string","number"],"enum":[1,"x"]},
                        "b":{"type":"boolean"}}}})",
                                             R"({"name":"bare"})"}),
         WorkspaceTab::overview, "https://x.example/mcp#tool:t");
    fill(
        {{"s", "42"}, {"i", "42"}, {"u", "42"}, {"n", "2"}, {"w", "b"}, {"m", "1"}, {"b", "true"}});
    run();
    EXPECT_EQ(error(), "");
    EXPECT_EQ(pending(),
              JSONValue::parse(R"({"s":"42","i":42,"u":42,"n":2,"w":"b","m":1,"b":true})"));

    fill({{"w", "Not set"}, {"i", " "}});
    run();
    EXPECT_TRUE(error().startsWith("i: Invalid JSON")) << error().toStdString();
    EXPECT_FALSE(alert());

    // JSON mode sends its own text, whatever the form holds.
    find<QCheckBox>("ql-tool-json-mode")->setChecked(true);
    EXPECT_EQ(find<QPlainTextEdit>("ql-tool-json")->toPlainText(), "{}");
    find<QPlainTextEdit>("ql-tool-json")->setPlainText("[]");
    run();
    EXPECT_EQ(error(), "");
    EXPECT_EQ(pending(), JSONValue::emptyArray());

    // Without an input schema nothing can be sent.
    store->select("https://x.example/mcp#tool:bare");
    settle();
    run();
    EXPECT_EQ(error(), "$: invalid schema object");
    EXPECT_FALSE(alert());
}

TEST_F(Runner, SendsThePickedElementWhenAnotherShowsTheSameText) {
    open();
    load(withTools("https://x.example/mcp", {R"({"name":"t","inputSchema":{"properties":{
                        "n":{"enum":[1,"1"]},"b":{"enum":[true,"true"]},
                        "z":{"enum":[null,"null"]}}}})"}),
         WorkspaceTab::overview, "https://x.example/mcp#tool:t");
    // The entry picked in each list (after "Not set"), and what goes out.
    for (const auto& [entry, sent] : std::initializer_list<std::pair<int, const char*>>{
             {2, R"({"n":"1","b":"true","z":"null"})"},
             {1, R"({"n":1,"b":true,"z":null})"},
         }) {
        for (const QString property : {"n", "b", "z"}) {
            auto* box = find<QComboBox>("ql-tool-field-" + property);
            ASSERT_TRUE(box);
            box->setFocus();
            while (box->currentIndex() != entry)
                QTest::keyClick(box, box->currentIndex() < entry ? Qt::Key_Down : Qt::Key_Up);
        }
        run();
        EXPECT_EQ(pending(), JSONValue::parse(sent)) << sent;
    }
}

TEST_F(Runner, EachFieldIsHeardByItsNameAndShowsItsType) {
    const QString longName(200, 'w');
    open();
    load(
        withTools("https://x.example/mcp", {R"({"name":"t","inputSchema":{"properties":{
                        "mode":{"enum":["a","b"]},"r&d":{"type":"boolean"},"text":{},")" +
                                            longName.toStdString() + R"(":{"type":"integer"}}}})"}),
        WorkspaceTab::overview, "https://x.example/mcp#tool:t");
    for (const auto& [property, heard] : std::initializer_list<std::pair<QString, QString>>{
             {"mode", "mode"}, {"r&d", "r&d"}, {"text", "text"}, {longName, longName}}) {
        SCOPED_TRACE(property.left(20).toStdString());
        QWidget* field = find("ql-tool-field-" + property);
        ASSERT_TRUE(field);
        EXPECT_EQ(test::labelledBy(field), QStringList{heard});
    }
    // However long the name beside it, the type keeps the width of its text.
    for (auto* type : find("ql-tool-form")->findChildren<ElidedLabel*>("ql-tool-field-type"))
        EXPECT_GE(type->width(), type->sizeHint().width()) << type->text().toStdString();
}

TEST_F(Runner, BoundsTheFormAndSendsOnlyWhatItShows) {
    const std::string server = "https://x.example/mcp";
    auto tool = [&](bool withGone) {
        std::string properties = withGone ? R"("gone":{"type":"string"})" : "";
        for (int i = 0; i < 120; ++i)
            properties += (properties.empty() ? "" : ",") + ("\"p" + std::to_string(1000 + i)) +
                          R"(":{"type":"integer"})";
        return withTools(server,
                         {R"({"name":"t","inputSchema":{"properties":{)" + properties + "}}}"});
    };
    open();
    load(tool(true), WorkspaceTab::overview, server + "#tool:t");
    EXPECT_EQ(std::size_t(all("ql-tool-form")[0]->findChildren<QLineEdit*>().size()),
              ToolRunner::fieldLimit);
    EXPECT_EQ(texts("ql-tool-more-fields"),
              QStringList{"Showing 100 of 121 properties. Edit arguments as JSON to give the "
                          "others."});
    fill({{"gone", "x"}, {"p1000", "1"}});

    // The same tool in a new report, its schema without "gone": what was typed
    // there is no longer shown, so it is not sent.
    load(tool(false), WorkspaceTab::overview, server + "#tool:t");
    EXPECT_EQ(find<QLineEdit>("ql-tool-field-p1000")->text(), "1");
    run();
    EXPECT_EQ(pending(), JSONValue::parse(R"({"p1000":1})"));
}

TEST_F(Runner, ShowsTheLastAnswerOfThisToolOnThisServerOnly) {
    ScanReport report = withTools("https://a.example/mcp", {R"({"name":"search"})"});
    const ScanReport other = withTools("https://b.example/mcp", {R"({"name":"search"})"});
    report.servers.push_back(other.servers[0]);
    report.nodes.push_back(other.nodes[0]);
    Evidence call("https://a.example/mcp", "POST");
    call.requestBody =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search"}})";
    call.responseBody = R"({"result":{"n":5}})";
    // Names the tool in its arguments only, on the other server.
    Evidence mention("https://b.example/mcp", "POST");
    mention.requestBody = R"({"jsonrpc":"2.0","id":2,"method":"tools/call",)"
                          R"("params":{"name":"find","arguments":{"q":"\"search\""}}})";
    report.evidence = {call, mention};
    open();
    load(report, WorkspaceTab::overview, "https://b.example/mcp#tool:search");
    EXPECT_FALSE(shown("ql-tool-last-response"));
    store->select("https://a.example/mcp#tool:search");
    settle();
    ASSERT_TRUE(shown("ql-tool-last-response"));
    auto* response = find<DisclosureGroup>("ql-tool-response");
    response->setExpanded(true);
    EXPECT_EQ(response->content()->findChild<DisclosureGroup*>()->header()->title(), "result");
    click("ql-tool-open-raw");
    EXPECT_EQ(store->tab(), WorkspaceTab::raw);
    EXPECT_EQ(store->selectedEvidenceID(), call.id);
}

TEST_F(Runner, CallsThePeerOnlyWhenRunAndConfirmed) {
    testing::McpPeer peer(testing::McpPeer::Kind::StatelessJSON);
    WorkspaceStore::Dependencies dependencies;
    dependencies.makeEngine = [](NetworkPolicy policy) {
        policy.developerMode = true;
        return std::make_shared<DiscoveryEngine>(policy);
    };
    open(std::move(dependencies));
    const std::string server = peer.endpoint();
    load(withTools(server, {R"({"name":"add","annotations":{"readOnlyHint":true},"inputSchema":{
                        "type":"object","properties":{"a":{"type":"number"},
                        "b":{"type":"number"}},"required":["a","b"]}})",
                            R"({"name":"reset_counter","annotations":{"destructiveHint":true},
                        "inputSchema":{"type":"object"}})"}),
         WorkspaceTab::overview, server + "#tool:reset_counter");
    const std::size_t recorded = store->report()->evidence.size();

    run();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->windowTitle(), "Invoke MUTATING tool?");
    EXPECT_EQ(alert()->textFormat(), Qt::PlainText);
    // Return must not send a call that changes remote state.
    EXPECT_EQ(alert()->defaultButton(), find<QPushButton>("ql-tool-confirm-cancel"));
    click("ql-tool-confirm-cancel");
    EXPECT_FALSE(store->toolBusy());
    EXPECT_EQ(store->report()->evidence.size(), recorded);

    // Confirmed from the keyboard: the keyboard waits in RUN's place, and is
    // back on RUN when the answer is in.
    QApplication::setActiveWindow(view.get());
    find("ql-tool-json-mode")->setFocus();
    QTest::keyClick(find("ql-tool-json-mode"), Qt::Key_Tab); // a form of no fields
    ASSERT_EQ(QApplication::focusWidget(), find("tool-run"));
    QTest::keyClick(find("tool-run"), Qt::Key_Return);
    find<QPushButton>("ql-tool-confirm-invoke")->click();
    ASSERT_TRUE(store->toolBusy());
    // The desktop gives the window back the keyboard a moment later.
    QApplication::setActiveWindow(nullptr);
    settle();
    QApplication::setActiveWindow(view.get());
    EXPECT_EQ(find<QPushButton>("tool-run")->text(), "RUNNING\u2026");
    EXPECT_FALSE(find<QPushButton>("tool-run")->isEnabled());
    QWidget* holder = view->focusWidget();
    EXPECT_TRUE(holder && holder->isAncestorOf(find("tool-run")));
    ASSERT_TRUE(waitUntil([&] { return !store->toolBusy(); }, 60000));
    settle();
    EXPECT_FALSE(store->error()) << store->error()->toStdString();
    EXPECT_TRUE(shown("ql-tool-last-response"));
    EXPECT_EQ(view->focusWidget(), find("tool-run"));

    // A read-only tool runs at once; what was typed survives the new report.
    store->select(server + "#tool:add");
    settle();
    auto* runner = find<ToolRunner>("ql-tool-runner");
    fill({{"a", "2"}, {"b", "3"}});
    // Run from the keyboard: the keyboard stays in the runner while it waits,
    // and is back on the button when the answer is in.
    QApplication::setActiveWindow(view.get());
    find("tool-run")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find("tool-run"), Qt::Key_Space);
    EXPECT_FALSE(alert());
    EXPECT_TRUE(runner->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == runner);
    ASSERT_TRUE(waitUntil([&] { return !store->toolBusy(); }, 60000));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), find("tool-run"));
    EXPECT_EQ(find<ToolRunner>("ql-tool-runner"), runner);
    EXPECT_EQ(find<QLineEdit>("ql-tool-field-a")->text(), "2");
    for (int level = 0; level < 6; ++level)
        for (auto* group : find("ql-tool-last-response")->findChildren<DisclosureGroup*>())
            group->setExpanded(true);
    EXPECT_TRUE(texts("ql-tool-last-response", true).contains("5"));
}

// A keyboard reaches the pane, then the inspector: the node's data, then the
// runner's fields before the button that sends them.
TEST_F(Runner, TabWalksThePaneThenTheInspectorInReadingOrder) {
    const std::string server = "https://x.example/mcp";
    open();
    load(withTools(server, {R"({"name":"add","annotations":{"readOnlyHint":true},"inputSchema":{
                        "type":"object","properties":{"a":{"type":"number"},
                        "b":{"type":"boolean"}}}})"}),
         WorkspaceTab::overview, server + "#tool:add");
    store->setShowInspector(true);
    settle();
    // The first answer makes the runner's last response after everything else.
    ScanReport answered = *store->report();
    answered.evidence.push_back(testsupport::toolCall(server, "add"));
    load(answered, WorkspaceTab::overview, server + "#tool:add");
    ASSERT_TRUE(find("ql-tool-last-response"));

    const QList<QWidget*> walk = tabWalk(find("scan-input"));
    const qsizetype pane = walkedTo(walk, find("ql-pane-Overview")),
                    inspector = walkedTo(walk, find("ql-inspector")),
                    a = walkedTo(walk, find("ql-tool-field-a")),
                    b = walkedTo(walk, find("ql-tool-field-b")),
                    run = walkedTo(walk, find("tool-run")),
                    response = walkedTo(walk, find("ql-tool-last-response"));
    EXPECT_TRUE(0 < pane && pane < inspector && inspector < a && a < b && b < run && run < response)
        << pane << " " << inspector << " " << a << " " << b << " " << run << " " << response;
    // Every widget of the pane comes before every widget of the inspector.
    for (qsizetype i = inspector; i < walk.size(); ++i)
        EXPECT_FALSE(find("ql-pane-Overview")->isAncestorOf(walk[i]))
            << walk[i]->objectName().toStdString();
}

} // namespace
} // namespace quorilanth
