#include "moving/xml_tree.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/text.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// The tree's memory while a parse runs on this thread: every allocation made during it is
// counted (frees are not, so the count only errs on the large side), and one past the budget
// fails, which the parser reports as running out of memory.
struct ParseBudget {
    std::size_t left = 0;
    bool exceeded = false;
};
thread_local ParseBudget* parse_budget = nullptr;

void* budgeted_allocate(std::size_t size) {
    if (ParseBudget* budget = parse_budget) {
        if (size > budget->left) {
            budget->exceeded = true;
            return nullptr;
        }
        budget->left -= size;
    }
    return std::malloc(size);
}

void budgeted_free(void* pointer) { std::free(pointer); }

void install_budgeted_allocation() {
    static std::once_flag installed;
    std::call_once(installed, [] { pugi::set_memory_management_functions(budgeted_allocate, budgeted_free); });
}

class BudgetScope {
public:
    explicit BudgetScope(std::size_t budget) : budget_{.left = budget} { parse_budget = &budget_; }
    ~BudgetScope() { parse_budget = nullptr; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
    bool exceeded() const { return budget_.exceeded; }

private:
    ParseBudget budget_;
};

// Comments, instructions and white-space text kept; the document type kept so that it can be
// refused (left out, the parser would pass over it silently).
constexpr unsigned parse_options =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata | pugi::parse_doctype;

// The parser's own description, starting in lower case to stand inside a sentence.
std::string describe(const pugi::xml_parse_result& result) {
    std::string description = result.description();
    if (!description.empty()) description[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(description[0])));
    return fmt::format("{}, at byte {}", description, result.offset);
}

bool has_document_type(const pugi::xml_document& tree) {
    for (pugi::xml_node node : tree.children()) {
        if (node.type() == pugi::node_doctype) return true;
    }
    return false;
}

// Where the text holds a NUL, as a byte or as a character reference (&#0;, &#x00; ...), or none.
// XML allows neither, and the parser would keep the reference as the end of its value, cutting a
// name where it stands instead of refusing it.
std::optional<std::size_t> nul_at(std::string_view text) {
    if (const std::size_t byte = text.find('\0'); byte != std::string_view::npos) return byte;
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t digit = at + 2;
        const bool hex = digit < text.size() && text[digit] == 'x';
        if (hex) ++digit;
        const std::size_t first = digit;
        while (digit < text.size() && text[digit] == '0') ++digit;
        if (digit > first && digit < text.size() && text[digit] == ';') return at;
    }
    return std::nullopt;
}

}  // namespace

Result<XmlDocument> parse_xml(std::string text, std::size_t memory_budget) {
    if (const std::optional<std::size_t> nul = nul_at(text)) {
        return Error::sentence(fmt::format("it holds a NUL character, which XML does not allow, at byte {}", *nul));
    }
    install_budgeted_allocation();
    auto owned = std::make_unique<std::string>(std::move(text));
    auto tree = std::make_unique<pugi::xml_document>();
    bool exceeded = false;
    pugi::xml_parse_result result;
    {
        BudgetScope scope(memory_budget);
        result = tree->load_buffer_inplace(owned->data(), owned->size(), parse_options, pugi::encoding_utf8);
        exceeded = scope.exceeded();
    }
    if (exceeded) {
        return Error::sentence(fmt::format("it would take more than {} MB of memory to hold, which no 3CX configuration does",
                                           memory_budget >> 20));
    }
    if (!result) return Error::sentence(describe(result));
    if (has_document_type(*tree)) return Error::sentence("it declares a document type, which is not read");
    return XmlDocument(std::move(owned), std::move(tree));
}

std::string_view without_namespace_prefix(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_text_node(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

std::string_view local_name(XmlElement element) { return without_namespace_prefix(element.name()); }

bool is_element_named(pugi::xml_node node, std::string_view name) {
    return node.type() == pugi::node_element && local_name(node) == name;
}

std::optional<std::string_view> element_text(XmlElement element) {
    if (XmlLedger* ledger = open_xml_ledger(); ledger && element) ledger->mark_read(element);
    const pugi::xml_node first = element.first_child();
    if (!is_text_node(first)) return std::nullopt;
    return std::string_view(first.value());
}

XmlElement child_element(XmlElement parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (is_element_named(child, name)) return child;
    }
    return {};
}

std::string_view child_text(XmlElement parent, std::string_view name) {
    return trim(element_text(child_element(parent, name)).value_or(""));
}

std::optional<std::string_view> attribute_value(XmlElement element, std::string_view name) {
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (without_namespace_prefix(attribute.name()) != name) continue;
        if (XmlLedger* ledger = open_xml_ledger()) ledger->mark_attribute(attribute, element);
        return std::string_view(attribute.value());
    }
    return std::nullopt;
}

std::optional<std::pair<std::string_view, std::string_view>> begin_and_end(XmlElement element) {
    auto begin = attribute_value(element, "begin");
    auto end = attribute_value(element, "end");
    if (!begin || !end) return std::nullopt;
    return std::pair{*begin, *end};
}

XmlElement ChildWalk::next_named(std::string_view name) {
    while (next_) {
        const pugi::xml_node child = next_;
        next_ = next_.next_sibling();
        if (is_element_named(child, name)) return child;
    }
    return {};
}

}  // namespace quolix::moving
