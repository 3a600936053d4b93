#include "TechnicalTestSupport.h"
#include "app/technical/DisclosureGroup.h"
#include "app/technical/JSONTree.h"
#include "app/technical/SelectableText.h"
#include "app/window/ExternalURL.h"

#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace quorilanth {
namespace {

using test::settle;

// What "Open page" handed to the desktop.
struct OpenedURLs {
    OpenedURLs() {
        setExternalURLOpenerForTesting(
            [this](const QUrl& url) { urls.append(url.toString(QUrl::FullyEncoded)); });
    }
    ~OpenedURLs() { setExternalURLOpenerForTesting(std::nullopt); }
    QStringList urls;
};

class Inspector : public test::TechnicalWindow {
public:
    void click(const QString& name) {
        find<QAbstractButton>(name)->click();
        settle();
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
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
    OpenedURLs desktop;
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("no URL"));
        ScanReport report("https://x.example/");
        report.nodes.emplace_back("n", NodeKind::manifest, "n", c.url, FindingStatus::found);
        store->setDeveloperMode(c.developerMode);
        load(report, "n");
        desktop.urls.clear();
        EXPECT_EQ(shown("ql-inspector-url"), c.url.has_value());
        EXPECT_EQ(shown("ql-inspector-open-page"), c.opened.has_value());
        if (c.url) {
            click("ql-inspector-copy-url");
            EXPECT_EQ(clipboard(), QString::fromStdString(*c.url));
        }
        if (c.opened) {
            click("ql-inspector-open-page");
            EXPECT_EQ(desktop.urls, QStringList{*c.opened});
        }
    }
}

TEST_F(Inspector, ShowsTheExchangeTheRelationsAndTheData) {
    ScanReport report("https://x.example/");
    Evidence failed("https://x.example/a", "GET");
    failed.durationMS = 12.9;
    Evidence probe("https://x.example/a", "OPTIONS");
    Evidence other("https://x.example/b", "GET");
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
    load(report, "a");
    EXPECT_FALSE(shown("ql-inspector-empty"));
    std::vector<QString> facts;
    for (auto* fact : find("ql-inspector-exchange")->findChildren<SelectableText*>())
        facts.push_back(fact->text());
    ASSERT_EQ(facts.size(), 6u);
    EXPECT_EQ(std::vector<QString>(facts.begin(), facts.end() - 1),
              (std::vector<QString>{"No response", "", "12 ms", "Not verified", "\u2014"}));
    EXPECT_FALSE(shown("ql-inspector-issues"));
    EXPECT_EQ(find<QLabel>("ql-inspector-linked")->text(), "2 LINKED EXCHANGES");

    auto* relations = find<QListView>("ql-inspector-relations");
    QStringList rows;
    for (int i = 0; i < relations->model()->rowCount(); ++i)
        rows << relations->model()->index(i, 0).data().toString();
    EXPECT_EQ(rows, (QStringList{"links Node B", "self Node A", "back Node B", "refers gone",
                                 "links Node B"}));

    // The open groups of the data stay while the same data is shown.
    auto* group = find("ql-inspector-content")->findChild<DisclosureGroup*>();
    group->setExpanded(true);
    store->setSelectedEvidenceID(other.id);
    settle();
    EXPECT_TRUE(find("ql-inspector-content")->findChild<DisclosureGroup*>()->isExpanded());
    click("ql-inspector-raw");
    EXPECT_EQ(store->tab(), WorkspaceTab::raw);
    EXPECT_EQ(store->selectedEvidenceID(), other.id);
    find<QToolButton>("ql-inspector-copy-data")->click();
    EXPECT_EQ(clipboard().toStdString(), report.nodes[0].metadata.pretty());

    // A row selects its other end; the self edge re-selects the node and
    // forgets the chosen exchange.
    auto clickRow = [&](int row) {
        QTest::mouseClick(relations->viewport(), Qt::LeftButton, {},
                          relations->visualRect(relations->model()->index(row, 0)).center());
        settle();
    };
    clickRow(1);
    EXPECT_EQ(store->selectedID(), "a");
    EXPECT_FALSE(store->selectedEvidenceID());
    clickRow(0);
    EXPECT_EQ(store->selectedID(), "b");
    EXPECT_FALSE(shown("ql-inspector-exchange"));
    EXPECT_TRUE(shown("ql-inspector-issues"));
    EXPECT_EQ(find<QLabel>("ql-inspector-linked")->text(), "0 LINKED EXCHANGES");
    store->select("a");
    settle();
    EXPECT_FALSE(find("ql-inspector-content")->findChild<DisclosureGroup*>()->isExpanded())
        << "another node's data starts with closed groups";
    clickRow(3);
    EXPECT_EQ(store->selectedID(), "gone");
    EXPECT_TRUE(shown("ql-inspector-empty"));
}

} // namespace
} // namespace quorilanth
