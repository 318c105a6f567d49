// zrm-emulator: the stateful paths of manufacturers, customers and aliases.
//
//   GET    manufacturers/all                        the manufacturer rows
//   GET    manufacturers/aliases/all                every alias row
//   GET    manufacturers/aliases/<customerId>       rows of that customer and of none
//   POST   manufacturers/aliases                    adds (or, same customer and name, replaces)
//                                                   [{"name","guid"?,"customerId"?,"manufacturer":{"mcode"}}]
//   PUT    manufacturers/aliases                    updates the rows of the given guids
//   DELETE manufacturers/aliases/<guid>             removes that row (False when there is none)
//   POST   manufacturers/aliases/customers/search   customers whose name equals the filter value
#include "emu_state.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <mutex>
#include <random>
#include <sstream>
#include <unordered_map>

namespace {

namespace pt = boost::property_tree;

// Base path that emu_state_answer extends with "/all", "/customers/search" and "/<id>", so a
// change here moves those paths together.
const char kAliases[] = "manufacturers/aliases";

// One alias row taken apart. row() joins the fields in the order parse_alias reads them, so a
// parsed row comes back unchanged while it has all three bars.
struct Alias {
    std::string guid, customer_id, mcode, name;
    std::string row() const { return guid + "|" + customer_id + "|" + mcode + "|" + name; }
};

struct Customer {
    std::string name, guid;
};

// Rows stay in the order they were seeded or added, and replies list them in that order.
// add_aliases and update_aliases index them by position, which holds because neither erases.
struct State {
    std::vector<std::string> manufacturers;
    std::vector<Alias> aliases;
    std::vector<Customer> customers;
};

// Guards g_seed, g_state and g_random. The three public functions take it; the helpers above them
// rely on it being held and must not lock it again, since std::mutex is not recursive.
std::mutex g_mutex;
// Requests change only g_state. g_seed keeps what emu_state_seed was given, so a reset is a plain
// copy.
State g_seed, g_state;
std::mt19937_64 g_random{std::random_device{}()};

std::string jstr(const std::string &s)
{
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string rows_json(const std::vector<std::string> &rows)
{
    // Two brackets, then two quotes and a comma a row: "ab" and "c" reserve 2+5+4 = 11 for 10
    // characters written. Escapes can exceed this; the string then simply grows.
    size_t size = 2;
    for (const auto &r : rows) size += r.size() + 3;
    std::string out;
    out.reserve(size);
    out += '[';
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        out += jstr(rows[i]);
    }
    return out + "]";
}

// Draws 32 characters from the 35 in chars (ten digits, then A to Y); the modulus must stay equal
// to that length. Uses g_random, so the lock must be held.
std::string new_guid()
{
    static const char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY";
    std::string g(32, '0');
    for (char &c : g) c = chars[g_random() % 35];
    return g;
}

// "G1|C7|ACME|Acme|Inc" gives guid G1, customer C7, mcode ACME and name "Acme|Inc". A row with
// fewer bars leaves the remaining fields empty.
Alias parse_alias(const std::string &row)
{
    Alias a;
    std::string *fields[] = {&a.guid, &a.customer_id, &a.mcode, &a.name};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth field is not searched for a bar, so the name takes the rest of the row.
        const size_t bar = i < 3 ? row.find('|', start) : std::string::npos;
        *fields[i] = row.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return a;
}

bool read_json(const std::string &body, pt::ptree &tree)
{
    try {
        std::istringstream in(body);
        pt::read_json(in, tree);
        return true;
    } catch (const pt::ptree_error &) {
        return false;
    }
}

EmuAnswer text(const std::string &t, int status = 200)
{
    EmuAnswer a;
    a.status = status;
    a.body = t;
    a.type = "text/plain";
    return a;
}

EmuAnswer json(std::string body)
{
    EmuAnswer a;
    a.body = std::move(body);
    return a;
}

// The separator keeps customer "A" with name "BC" apart from customer "AB" with name "C".
std::string key_of(const std::string &customer_id, const std::string &name)
{
    return customer_id + '\x1f' + name;
}

// Adds the body's aliases; one of the same customer and name is replaced.
EmuAnswer add_aliases(const std::string &body)
{
    pt::ptree tree;
    if (!read_json(body, tree)) return text("malformed aliases", 400);
    // Positions by customer and name, so each item of the body needs one lookup instead of a scan.
    // Where two rows share a key, emplace keeps the first.
    std::unordered_map<std::string, size_t> at;
    at.reserve(g_state.aliases.size() + tree.size());
    for (size_t i = 0; i < g_state.aliases.size(); ++i)
        at.emplace(key_of(g_state.aliases[i].customer_id, g_state.aliases[i].name), i);
    for (const auto &item : tree) {
        Alias a;
        a.name = item.second.get("name", "");
        a.guid = item.second.get("guid", "");
        a.customer_id = item.second.get("customerId", "");
        a.mcode = item.second.get("manufacturer.mcode", "");
        // An item that replaces a row without naming a guid therefore gives that row a new one.
        if (a.guid.empty()) a.guid = new_guid();
        const auto it = at.find(key_of(a.customer_id, a.name));
        if (it != at.end()) {
            // The whole row is overwritten, fields missing from the item included, but it keeps
            // its place in the list.
            g_state.aliases[it->second] = a;
        } else {
            // Indexed at once, so a later item of the same body with the same customer and name
            // replaces this row instead of adding a second.
            at.emplace(key_of(a.customer_id, a.name), g_state.aliases.size());
            g_state.aliases.push_back(a);
        }
    }
    return text("True");
}

// Updates the rows of the body's guids; elements without a known guid change nothing.
EmuAnswer update_aliases(const std::string &body)
{
    pt::ptree tree;
    if (!read_json(body, tree)) return text("malformed aliases", 400);
    std::unordered_map<std::string, size_t> at;
    at.reserve(g_state.aliases.size());
    for (size_t i = 0; i < g_state.aliases.size(); ++i) at.emplace(g_state.aliases[i].guid, i);
    for (const auto &item : tree) {
        const auto it = at.find(item.second.get("guid", ""));
        if (it == at.end()) continue;
        // The reference holds because this loop neither adds nor removes rows, and the guid is
        // left alone, so the index stays right as well.
        Alias &a = g_state.aliases[it->second];
        // The present value is the default: a field missing from the item is kept, while one sent
        // as an empty text overwrites.
        a.name = item.second.get("name", a.name);
        a.mcode = item.second.get("manufacturer.mcode", a.mcode);
        a.customer_id = item.second.get("customerId", a.customer_id);
    }
    return text("True");
}

EmuAnswer remove_alias(const std::string &guid)
{
    for (auto it = g_state.aliases.begin(); it != g_state.aliases.end(); ++it) {
        if (it->guid != guid) continue;
        // Erasing invalidates the iterator, hence the return straight after it.
        g_state.aliases.erase(it);
        return text("True");
    }
    return text("False");
}

EmuAnswer alias_rows(const std::string &customer_id, bool all)
{
    std::vector<std::string> rows;
    rows.reserve(g_state.aliases.size());
    for (const Alias &a : g_state.aliases)
        if (all || a.customer_id.empty() || a.customer_id == customer_id) rows.push_back(a.row());
    return json(rows_json(rows));
}

// The filter document's "customer_name" values compared with "equal".
EmuAnswer customer_search(const std::string &body)
{
    pt::ptree tree;
    try {
        std::istringstream in(body);
        pt::read_xml(in, tree);
    } catch (const pt::ptree_error &) {
        return text("malformed filter document", 400);
    }
    std::vector<std::string> names;
    const auto list = tree.get_child_optional("filterList");
    // The conditional yields a temporary tree that lives as long as the loop; without a
    // "filterList" it is empty and the loop does not run.
    for (const auto &f : list ? *list : pt::ptree()) {
        if (f.first != "filter") continue;
        if (f.second.get("<xmlattr>.AttributeName", "") == "customer_name" &&
            f.second.get("<xmlattr>.Predicate", "") == "equal")
            names.push_back(f.second.get("<xmlattr>.FilterValue", ""));
    }
    std::string out = "[";
    for (const Customer &c : g_state.customers) {
        // A customer must equal every collected name, so two different names find nobody, and a
        // document with no usable filter answers "[]".
        bool hit = !names.empty();
        for (const auto &n : names) hit = hit && n == c.name;
        if (!hit) continue;
        out += (out.size() > 1 ? "," : "") + std::string("{\"name\":") + jstr(c.name) +
               ",\"guid\":" + jstr(c.guid) + "}";
    }
    return json(out + "]");
}

}  // namespace

void emu_state_seed(const std::vector<std::string> &manufacturers,
                    const std::vector<std::string> &aliases,
                    const std::vector<std::pair<std::string, std::string>> &customers)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seed = State();
    g_seed.manufacturers = manufacturers;
    for (const auto &row : aliases) g_seed.aliases.push_back(parse_alias(row));
    for (const auto &c : customers) g_seed.customers.push_back(Customer{c.first, c.second});
    // Replaces the live state too, dropping whatever requests had changed.
    g_state = g_seed;
}

void emu_state_reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = g_seed;
}

bool emu_state_answer(const std::string &method, const std::string &rest, const std::string &body,
                      EmuAnswer &out)
{
    // The "/all" test has to come before the "/<id>" one, which would take "all" for a customer
    // id. That last test accepts one further path segment only and leaves "exist" to the
    // catalogue's routes.
    const std::string aliases = kAliases, under = aliases + "/";
    // Held until the answer is built, so a request sees and changes the state as one step.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (rest == "manufacturers/all" && method == "GET") {
        out = json(rows_json(g_state.manufacturers));
    } else if (rest == aliases + "/all" && method == "GET") {
        out = alias_rows("", true);
    } else if (rest == aliases + "/customers/search" && method == "POST") {
        out = customer_search(body);
    } else if (rest == aliases && method == "POST") {
        out = add_aliases(body);
    } else if (rest == aliases && method == "PUT") {
        out = update_aliases(body);
    } else if (rest.compare(0, under.size(), under) == 0 && rest.size() > under.size() &&
               rest.find('/', under.size()) == std::string::npos && rest != aliases + "/exist" &&
               (method == "GET" || method == "DELETE")) {
        const std::string id = rest.substr(under.size());
        out = method == "GET" ? alias_rows(id, false) : remove_alias(id);
    } else {
        return false;
    }
    return true;
}
