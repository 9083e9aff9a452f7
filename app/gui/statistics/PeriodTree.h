// The statistics browser's own view of the statistics database: only the
// periods it holds (whole history, years, months, days) and where each
// record starts, read straight from Database.bin without the core. The
// figures of the periods are skipped; the browser shows the files the core
// published for them instead.
//
// The reader trusts nothing in the file: a short file, a wrong tag, a count
// the rest of the file cannot hold or a key out of its range ends the read
// with a reason and no tree. Memory grows with the records actually present
// in the file, never with a count read from it.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace periods {

// The record tags of the database, used as the kinds of the nodes.
enum Kind : int {
    kFull = 528,
    kYear = 544,
    kMonth = 576,
    kDay = 768,
};

// The two pages of the browser.
enum Page : int {
    kHtmlPage = 0,
    kNoaaPage = 1,
};

struct Node {
    int kind = kFull;
    int year = 0;
    int month = 0;
    int day = 0;
    uint64_t position = 0;       // file offset of the record's tag
    std::vector<Node> children;  // in file order (ascending keys)
};

// The file name the database has in the application folder.
constexpr const char* kDatabaseName = "Database.bin";

// Reads the tree of `path`. False with a reason in `error` (and `root`
// left empty) when the file is missing, foreign or damaged.
bool ReadTree(const std::string& path, Node* root, std::string* error);
bool ReadTree(std::istream& in, Node* root, std::string* error);

// The text of the node's tree item: "Full", or the year, month or day number.
std::string ItemText(const Node& node);

// The node's file on `page`, relative to the statistics folder with "/"
// between folders ("2024/03/2024_03.xml"); empty when the page has none.
std::string PageFile(const Node& node, Page page);

}  // namespace periods
