#include "ribbon_xml.h"

#include <msxml2.h>

#include "com_util.h"

namespace dorvane::officehost {

namespace {

ComPtr<IXMLDOMDocument> make_document() {
  for (const wchar_t* progid : {L"Msxml2.DOMDocument.6.0", L"Msxml2.DOMDocument.3.0"}) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(progid, &clsid))) continue;
    ComPtr<IXMLDOMDocument> doc;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                   reinterpret_cast<void**>(doc.GetAddressOf())))) {
      return doc;
    }
  }
  return nullptr;
}

std::string text_of(IXMLDOMNode* node, HRESULT (STDMETHODCALLTYPE IXMLDOMNode::*get)(BSTR*)) {
  Bstr b;
  (node->*get)(b.out());
  return b.utf8();
}

bool convert(IXMLDOMNode* node, XmlElement& out) {
  out.ns = text_of(node, &IXMLDOMNode::get_namespaceURI);
  out.name = text_of(node, &IXMLDOMNode::get_baseName);
  ComPtr<IXMLDOMNamedNodeMap> attributes;
  if (SUCCEEDED(node->get_attributes(attributes.GetAddressOf())) && attributes) {
    long count = 0;
    attributes->get_length(&count);
    for (long i = 0; i < count; ++i) {
      ComPtr<IXMLDOMNode> a;
      // Wine's MSXML cannot hand out namespace declarations as attribute
      // nodes; the element's own namespace is read above.
      if (FAILED(attributes->get_item(i, a.GetAddressOf())) || !a) continue;
      out.attributes.emplace_back(text_of(a.Get(), &IXMLDOMNode::get_nodeName), text_of(a.Get(), &IXMLDOMNode::get_text));
    }
  }
  ComPtr<IXMLDOMNodeList> children;
  if (FAILED(node->get_childNodes(children.GetAddressOf())) || !children) return true;
  long count = 0;
  children->get_length(&count);
  for (long i = 0; i < count; ++i) {
    ComPtr<IXMLDOMNode> c;
    if (FAILED(children->get_item(i, c.GetAddressOf())) || !c) return false;
    DOMNodeType type = NODE_INVALID;
    c->get_nodeType(&type);
    if (type != NODE_ELEMENT) continue;
    if (!convert(c.Get(), out.children.emplace_back())) return false;
  }
  return true;
}

}  // namespace

std::optional<XmlElement> parse_ribbon_xml(const std::string& text, std::string& error) {
  auto doc = make_document();
  if (!doc) {
    error = "MSXML is not available";
    return std::nullopt;
  }
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  Bstr xml(text);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(doc->loadXML(xml.get(), &loaded)) || loaded != VARIANT_TRUE) {
    error = "the XML is not well-formed";
    ComPtr<IXMLDOMParseError> parse_error;
    if (SUCCEEDED(doc->get_parseError(parse_error.GetAddressOf())) && parse_error) {
      Bstr reason;
      long line = 0;
      parse_error->get_reason(reason.out());
      parse_error->get_line(&line);
      std::string r = reason.utf8();
      while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' ')) r.pop_back();
      if (!r.empty()) error += " (line " + std::to_string(line) + ": " + r + ")";
    }
    return std::nullopt;
  }
  ComPtr<IXMLDOMElement> root;
  if (FAILED(doc->get_documentElement(root.GetAddressOf())) || !root) {
    error = "the XML has no root element";
    return std::nullopt;
  }
  XmlElement out;
  if (!convert(root.Get(), out)) {
    error = "the XML could not be read";
    return std::nullopt;
  }
  return out;
}

}  // namespace dorvane::officehost
