#include "word_model.h"

#include <gtest/gtest.h>

namespace dorvane::officehost {
namespace {

using nlohmann::json;

class WordModel : public ::testing::Test {
 protected:
  explicit WordModel(const char* world = R"({"word": {"selection": "0711 4455"}})")
      : model(HostKind::Word, "11.0", json::parse(world)) {
    model.copy_to_clipboard = [this](const std::string& text) {
      copied.push_back(text);
      return clipboard_error;
    };
  }
  CallResult call(const ObjectRef& o, const std::string& m, std::vector<Value> args = {}) {
    return model.call(o, m, args.empty() ? CallKind::Get : CallKind::Method, args);
  }
  ObjectRef object(const ObjectRef& o, const std::string& m, std::vector<Value> args = {}) {
    auto r = call(o, m, std::move(args));
    EXPECT_TRUE(r.ok) << m << ": " << r.error;
    return r.value.object;
  }
  ObjectModel model;
  std::vector<std::string> copied;
  std::string clipboard_error;
};

TEST_F(WordModel, StartsWithOneBlankDocumentAndWalksToItsWindow) {
  EXPECT_EQ(word::documents(model), std::vector<std::string>{"Document1"});
  const auto doc = object(model.application(), "ActiveDocument");
  EXPECT_EQ(doc.kind, "Document");
  EXPECT_EQ(call(doc, "Name").value.text, "Document1");
  const auto window = object(model.application(), "ActiveWindow");
  EXPECT_EQ(call(window, "Caption").value.text, "Document1 - Microsoft Word");
  EXPECT_EQ(object(window, "Document"), doc);
  const auto docs = object(model.application(), "Documents");
  EXPECT_EQ(call(docs, "Count").value.integer, 1);
  EXPECT_EQ(model.default_member(docs), "Item");
}

TEST_F(WordModel, DocumentsAreAddedSwitchedAndClosedByName) {
  EXPECT_EQ(word::add(model, "Letter.doc"), "");
  EXPECT_EQ(word::active(model), "Letter.doc");
  EXPECT_NE(word::add(model, "Letter.doc"), "");  // open already
  EXPECT_EQ(word::new_name(model), "Document2");
  EXPECT_EQ(word::activate(model, "Document1"), "");
  EXPECT_EQ(word::active(model), "Document1");
  EXPECT_NE(word::activate(model, "Nothing.doc"), "");

  const auto docs = object(model.application(), "Documents");
  EXPECT_EQ(call(object(docs, "Item", {Value::of("letter.DOC")}), "Name").value.text, "Letter.doc");
  EXPECT_EQ(call(object(docs, "Item", {Value::of(2)}), "Name").value.text, "Letter.doc");
  auto missing = call(docs, "Item", {Value::of(3)});
  EXPECT_EQ(missing.hresult, static_cast<int32_t>(0x800A1735));

  // Closing the active document makes the first one left active; a closed
  // document's object answers no more.
  const auto first = object(docs, "Item", {Value::of(1)});
  EXPECT_EQ(word::remove(model, "Document1"), "");
  EXPECT_EQ(word::active(model), "Letter.doc");
  EXPECT_FALSE(call(first, "Name").ok);
  EXPECT_EQ(word::remove(model, "Letter.doc"), "");
  EXPECT_EQ(word::active(model), "");
  EXPECT_NE(word::remove(model, "Letter.doc"), "");
}

TEST_F(WordModel, WithoutADocumentTheSelectionAndActiveObjectsFailAsWordDoes) {
  word::remove(model, "Document1");
  for (const char* member : {"ActiveDocument", "ActiveWindow", "Selection"}) {
    auto r = call(model.application(), member);
    EXPECT_FALSE(r.ok) << member;
    EXPECT_EQ(r.hresult, static_cast<int32_t>(0x800A1098)) << member;
    EXPECT_EQ(r.error, "This command is not available because no document is open.");
  }
  EXPECT_EQ(call(object(model.application(), "Documents"), "Count").value.integer, 0);

  ObjectModel none(HostKind::Word, "11.0", json::parse(R"({"word": {"documents": {}}})"));
  EXPECT_TRUE(word::documents(none).empty());
}

TEST_F(WordModel, CopyPutsTheSelectedTextOnTheClipboardAndRefusesAnInsertionPoint) {
  const auto selection = object(model.application(), "Selection");
  auto r = model.call(selection, "Copy", CallKind::Method, {});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(copied, std::vector<std::string>{"0711 4455"});

  model.set("/word/selection", "");
  r = model.call(selection, "Copy", CallKind::Method, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.hresult, static_cast<int32_t>(0x800A11FD));
  EXPECT_EQ(copied.size(), 1u);  // nothing reached the clipboard

  model.set("/word/selection", "0711");
  clipboard_error = "The clipboard could not be opened.";
  r = model.call(selection, "Copy", CallKind::Method, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The clipboard could not be opened.");
}

}  // namespace
}  // namespace dorvane::officehost
