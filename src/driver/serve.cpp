// The serve command: a local HTTP server with the page and a small JSON API
// over the grid. The data are loaded once at start; a request evaluates over
// them and neither reads nor writes a file.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <semaphore>
#include <sstream>
#include <thread>

#include "driver/cms.hpp"
#include "driver/commands.hpp"
#include "driver/grid.hpp"
#include "driver/statistics_options.hpp"
#include "driver/web_assets.hpp"
#include "kestrelshake/error.hpp"
#include "kestrelshake/driver.hpp"
#include "text/numbers.hpp"

// The process environment, which POSIX leaves to the program to declare; open_in_browser passes it
// on so that the opener sees the same desktop session variables.
extern char** environ;

namespace kestrelshake {

namespace {

using json = nlohmann::ordered_json;
using clock_type = std::chrono::steady_clock;

// ---------------------------------------------------------------- requests

// Reads a request body keeping the text of every number as written: a value is
// parsed by the grid's own reader from its text, as on the command line, so a
// decimal reaches single precision in one rounding, not through a double.
class raw_number_reader : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // The false turns exceptions off in the base parser, so a syntax error comes back through
    // parse_error and a false result. The methods below hide the base's rather than override them;
    // that works because sax_parse is a template on the reader's type and calls them directly.
    explicit raw_number_reader(json& result) : json_sax_dom_parser(result, false) {}
    // A whole number is written back as decimal digits and stored as a string, so the 7 in {"M":
    // 7} becomes "7" in the tree. Code that reads the tree therefore meets strings where the
    // request held numbers.
    bool number_integer(json::number_integer_t value) { return text(std::to_string(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return text(std::to_string(value)); }
    // The parsed double is ignored and the characters from the body are kept, so 0.010 stays
    // "0.010". An integer too large for 64 bits also arrives here, as the library treats it as a
    // float.
    bool number_float(json::number_float_t, const std::string& written) { return text(written); }
    // Keeps the message and the byte position for body_object to put into its refusal; returning
    // false ends the parse.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        error += " (at byte " + std::to_string(position) + ")";
        return false;
    }
    std::string error;

private:
    // Takes its own copy because the base's string() wants a non-const reference and may move from
    // it.
    bool text(std::string written) { return string(written); }
};

// A refusal of the request: its HTTP status and message.
struct refusal {
    // The struct is thrown as it is and does not derive from std::exception, so it must be caught
    // by its own type, as answer does around the parse. Code that throws one outside that step
    // would bypass the message meant for the client.
    int status;
    std::string message;
};

// The option names and choices of the grid command, as the command line spells them.
constexpr const char* option_nsigma = "nsigma";
constexpr const char* option_vs30_kind = "vs30-kind";
constexpr const char* option_component = "component";

// The statistics options of grid and the conditions of cms, as the command line spells them.
constexpr std::array<const char*, 6> statistics_options{"weights", "combine", "percentiles",
                                                        "epsilon", "exceed", "truncate"};
constexpr std::array<const char*, 3> cms_conditions{"epsilon", "Sa", "percentile"};
constexpr const char* option_Tstar = "Tstar";

// Ends with a separator on purpose: the callers append their next name straight after it.
std::string names_of_inputs() {
    std::string names;
    for (const char* name : grid_input_names) names += std::string(name) + ", ";
    return names;
}

// Built from the same arrays that grid_request_of tests keys against, so the names in a refusal
// follow when an input or a statistics option is added.
std::string accepted_names() {
    std::string names = names_of_inputs() + option_nsigma + ", " + option_vs30_kind + ", " + option_component;
    for (const char* name : statistics_options) names += std::string(", ") + name;
    return names;
}

std::string accepted_cms_names() {
    std::string names = names_of_inputs() + option_Tstar;
    for (const char* name : cms_conditions) names += std::string(", ") + name;
    return names + ", weights, " + option_vs30_kind + ", " + option_component;
}

// One input's value as grid's text: a number, a list of numbers or a text in
// the command line's syntax (a list "a,b", a range "lo:hi:n[:log]", "all").
std::string input_text(const std::string& name, const json& value) {
    // A JSON number takes this path too, since raw_number_reader has already made it a string; 7
    // and "7" are the same request.
    if (value.is_string()) return value.get<std::string>();
    const auto is_text = [](const json& item) { return item.is_string(); };
    // The test for emptiness is needed because all_of is true for an empty list, which would
    // otherwise become an empty text. A list such as [5, 6.5] is joined to "5,6.5" and parsed as
    // the command line's list; one with a boolean, null or nested item falls through to the
    // refusal.
    if (value.is_array() && !value.empty() && std::all_of(value.begin(), value.end(), is_text)) {
        std::string text;
        for (const json& item : value) {
            if (!text.empty()) text += ',';
            text += item.get<std::string>();
        }
        return text;
    }
    throw refusal{400, name + " must be a number, a non-empty list of numbers or a text such as "
                              "\"5:8:4\" (got " + std::string(value.type_name()) + ")"};
}

// Turns one input's text into its values, or refuses with the parser's message under the input's
// name. The flag input == 0 is set for T alone, the one input for which "all" is offered.
std::vector<float> input_values(int input, const std::string& text) {
    std::vector<float> values;
    const std::string wrong = parse_grid_values(text, input == 0, values);
    const std::string name = grid_input_names[input];
    if (!wrong.empty()) throw refusal{400, name + ": " + wrong};
    for (float v : values) {
        // One value that is infinite or not a number refuses the whole input, so the evaluation
        // that follows gets finite numbers from here.
        if (!std::isfinite(v)) throw refusal{400, name + ": '" + text + "' holds a value that is not a finite number"};
    }
    return values;
}

// Returns the chosen word, which the callers compare with one of the two to set a flag. The match
// is exact, so a different case or a JSON boolean is refused.
std::string choice(const json& value, const char* option, const char* first, const char* second) {
    if (value.is_string() && (value == first || value == second)) return value.get<std::string>();
    throw refusal{400, std::string(option) + " must be \"" + first + "\" or \"" + second + "\""};
}

// Accepts 2 and "2" alike, as both arrive as strings. Zero passes, and by the formula in the usage
// it makes median_minus and median_plus equal to the median.
float nsigma_of(const json& value) {
    float n = 0.0f;
    if (!value.is_string() || !parse_decimal(value.get<std::string>(), n) || !std::isfinite(n) || n < 0.0f) {
        throw refusal{400, std::string(option_nsigma) + " must be a number of standard deviations, 0 or more"};
    }
    return n;
}

// The number of scenarios of a grid: the product of the numbers of values,
// stopped once it passes the limit.
std::size_t scenario_count(const grid_request& request) {
    std::size_t count = 1;
    for (const std::vector<float>& values : request.values) {
        // An input that was not given has no values and counts as one, so it does not turn the
        // product into zero. For example, 3 periods, 4 magnitudes and the other inputs single or
        // absent give 3*4 = 12.
        count *= std::max<std::size_t>(values.size(), 1);
        // Testing after each factor keeps the product from growing on and wrapping around. The
        // result past the limit is therefore a partial product, good for comparing with the limit
        // but not for reporting as the number of scenarios.
        if (count > serve_limits::scenarios) return count;
    }
    return count;
}

// The first step of both parsers: gives the body as an object whose numbers are strings, or throws
// a 400. The two checks are separate because a bare list or number is correct JSON yet has no
// names to read.
json body_object(const std::string& body) {
    json root;
    raw_number_reader reader(root);
    if (!json::sax_parse(body, &reader)) throw refusal{400, "the body is not JSON: " + reader.error};
    if (!root.is_object()) throw refusal{400, "the body must be a JSON object of grid inputs, such as {\"T\": \"all\", \"M\": 7, \"Rjb\": 10, \"Vs30\": 760}"};
    return root;
}

// The position of an input among grid's inputs, or -1.
int input_named(const std::string& key) {
    // The position found here is also the index into request.values and into v in cms_request_of,
    // so the order of grid_input_names must agree with those arrays. Position 0 is T.
    const auto named = std::find_if(grid_input_names.begin(), grid_input_names.end(),
                                    [&](const char* name) { return key == name; });
    return named == grid_input_names.end() ? -1 : static_cast<int>(named - grid_input_names.begin());
}

template <std::size_t N>
bool is_one_of(const std::string& key, const std::array<const char*, N>& names) {
    // Compares contents, since the key is a std::string; the match is exact and sensitive to case.
    return std::find_if(names.begin(), names.end(), [&](const char* n) { return key == n; }) != names.end();
}

// A list of numbers read as the command line reads the option's value.
std::vector<double> numbers_of(const std::string& name, const std::string& text, std::string (*check)(double)) {
    std::vector<double> values;
    if (std::string wrong = parse_numbers(text, values, check); !wrong.empty()) throw refusal{400, name + ": " + wrong};
    return values;
}

double one_number(const std::string& name, const std::string& text, std::string (*check)(double)) {
    const std::vector<double> values = numbers_of(name, text, check);
    // The text may be any list the number parser reads, so "1,2" gets this far and is refused
    // here. The check also makes front() valid.
    if (values.size() != 1) throw refusal{400, name + " takes one number"};
    return values.front();
}

weight_schedule weights_of(const std::string& text) {
    weight_schedule schedule;
    // No request names a file: the weights come as numbers.
    if (std::string wrong = read_weights(text, schedule, false); !wrong.empty()) throw refusal{400, "weights: " + wrong};
    return schedule;
}

// The statistics of a grid from the texts of their options, as the command line builds them.
statistics_request statistics_of_texts(const std::map<std::string, std::string>& texts) {
    // An option's text if the request gave it, else the given default. Only weights and combine
    // rely on the default; the others are asked for after a count, so leaving them out keeps what
    // statistics_request starts with.
    const auto text = [&](const char* name, const char* otherwise) {
        const auto at = texts.find(name);
        return at == texts.end() ? std::string(otherwise) : at->second;
    };
    statistics_request s;
    // Four equal weights, one for each model, when the request names another statistics option but
    // no weights.
    s.weights = weights_of(text("weights", "1,1,1,1"));
    const std::optional<combination_rule> rule = rule_named(text("combine", "mixture"));
    if (!rule) throw refusal{400, "combine must be mixture, logmean or linear"};
    s.combination.rule = *rule;
    // The name tested, the name looked up and the name in statistics_options must stay the same:
    // grid_request_of accepts whatever that array holds, and a name without a line here would be
    // accepted and have no effect.
    if (texts.count("truncate") > 0) s.combination.truncation = one_number("truncate", text("truncate", ""), check_truncation);
    if (texts.count("percentiles") > 0) s.levels.percentiles = numbers_of("percentiles", text("percentiles", ""), check_percentile);
    if (texts.count("epsilon") > 0) s.levels.epsilons = numbers_of("epsilon", text("epsilon", ""), any_number);
    if (texts.count("exceed") > 0) s.levels.levels = numbers_of("exceed", text("exceed", ""), check_level);
    return s;
}

// Reads the names in whatever order the body has them. Inputs and the two kinds go straight into
// the request, while the statistics options are collected as texts and built after the loop,
// because they depend on one another and on the kinds. Throws a refusal at the first thing that is
// wrong.
grid_request grid_request_of(const std::string& body) {
    const json root = body_object(body);
    grid_request request;
    std::map<std::string, std::string> statistics_texts;
    for (const auto& item : root.items()) {
        const std::string& key = item.key();
        const json& value = item.value();
        if (const int input = input_named(key); input >= 0) {
            // Indexed by the input's position, so an input that is not named keeps an empty list.
            request.values[input] = input_values(input, input_text(key, value));
        } else if (is_one_of(key, statistics_options)) {
            statistics_texts[key] = input_text(key, value);
        } else if (key == option_nsigma) {
            request.nsigma = nsigma_of(value);
        } else if (key == option_vs30_kind) {
            request.vs30_measured = choice(value, option_vs30_kind, "inferred", "measured") == "measured";
        } else if (key == option_component) {
            request.arbitrary_component = choice(value, option_component, "geomean", "arbitrary") == "arbitrary";
        } else {
            throw refusal{400, "unknown name \"" + key + "\"; the names are " + accepted_names()};
        }
    }
    // Without a statistics option the field stays unset and no combined row is asked for; a single
    // one, such as {"combine": "linear"}, is enough to set it, with the rest at their defaults.
    if (!statistics_texts.empty()) {
        request.statistics = statistics_of_texts(statistics_texts);
        // Copied only now because vs30-kind and component may come after the statistics options in
        // the body; the combined row must use the same kinds as the models' own rows.
        request.statistics->kind = {request.vs30_measured, request.arbitrary_component};
    }
    // Refused before answer takes a slot, so an oversized grid costs others no waiting.
    if (const std::size_t n = scenario_count(request); n > serve_limits::scenarios) {
        throw refusal{413, "the grid has more than " + std::to_string(serve_limits::scenarios) +
                               " scenarios (the limit per request); ask for fewer values"};
    }
    return request;
}

// A conditional mean spectrum, read as the cms command reads its options:
// every input but T one value, T the periods of the spectrum (default those
// all four models tabulate), T*, and one condition.
cms_request cms_request_of(const std::string& body) {
    const json root = body_object(body);
    // The same layout as grid_request's values: one list for each input by position, T first, so
    // that scenario_of can read it.
    std::array<std::vector<float>, nvalues_record> v;
    cms_request q;
    // Tstar and the condition have no default. The flags tell a missing name from one given as
    // zero, which is a meaningful epsilon.
    bool has_Tstar = false, has_condition = false;
    std::string weights = "1,1,1,1", vs30_kind = "inferred", component = "geomean";
    for (const auto& item : root.items()) {
        const std::string& key = item.key();
        const json& value = item.value();
        if (const int input = input_named(key); input >= 0) {
            v[input] = input_values(input, input_text(key, value));
            // T is exempt, as its list is the periods of the spectrum: "T": [0.1, 1] is accepted
            // while "M": [5, 6] is refused.
            if (input > 0 && v[input].size() != 1) throw refusal{400, key + " takes one value in cms"};
        } else if (key == option_Tstar) {
            q.Tstar = static_cast<float>(one_number(key, input_text(key, value), check_correlation_period));
            has_Tstar = true;
        } else if (is_one_of(key, cms_conditions)) {
            // Catches two different conditions in one body, such as epsilon with Sa, rather than
            // letting the later one win.
            if (has_condition) throw refusal{400, "cms takes one condition: epsilon, Sa or percentile"};
            has_condition = true;
            const std::string text = input_text(key, value);
            // The last branch takes whatever is_one_of let through, so a name added to
            // cms_conditions needs a branch of its own or it will be read as a percentile.
            if (key == "epsilon") q.condition = {cms_condition::kind::epsilon, one_number(key, text, any_number)};
            else if (key == "Sa") q.condition = {cms_condition::kind::level, one_number(key, text, check_level)};
            else q.condition = {cms_condition::kind::percentile, one_number(key, text, check_percentile)};
        } else if (key == "weights") {
            weights = input_text(key, value);
        } else if (key == option_vs30_kind) {
            vs30_kind = choice(value, option_vs30_kind, "inferred", "measured");
        } else if (key == option_component) {
            component = choice(value, option_component, "geomean", "arbitrary");
        } else {
            throw refusal{400, "unknown name \"" + key + "\"; the names are " + accepted_cms_names()};
        }
    }
    if (!has_Tstar) throw refusal{400, "cms needs the conditioning period Tstar"};
    if (!has_condition) throw refusal{400, "cms needs the level at Tstar: epsilon, Sa or percentile"};
    // T was read by the grid's value parser, which is not given the correlation's check, so the
    // periods are held here to the rule that Tstar met in one_number. An empty list passes and
    // stands for the default periods.
    for (float T : v[0]) {
        if (std::string why = check_correlation_period(static_cast<double>(T)); !why.empty()) {
            throw refusal{400, "T: " + why};
        }
    }
    q.periods = v[0];
    q.scenario = scenario_of(v);
    // Parsed after the loop so that the default and a given text take the same path and meet the
    // same checks.
    q.weights = weights_of(weights);
    q.kind = {vs30_kind == "measured", component == "arbitrary"};
    return q;
}

// ---------------------------------------------------------------- responses

// The splitting of a CSV line into its fields (a field in double quotes may
// hold commas, a quote doubled).
std::vector<std::string> csv_fields(std::string_view line) {
    // Starts with one field, so an empty line gives one empty field and n separating commas give n
    // + 1 fields: "a,,b" gives a, an empty field and b.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // This must come before the plain quote test, which would take a doubled quote for the end
        // of the field. The line "x ""y"", z",3 gives the two fields x "y", z and 3.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A field as a JSON value: empty as null, a finite number as its own text (the
// same digits as the CSV), anything else as a string.
void append_json_field(const std::string& field, std::string& out) {
    if (field.empty()) {
        out += "null";
        return;
    }
    double number = 0.0;
    const char* end = field.data() + field.size();
    const auto read = std::from_chars(field.data(), end, number);
    // The number must use up the whole field, so a text such as 5km stays a string. from_chars
    // also reads inf and nan, which JSON cannot write as numbers; the finite test sends them on to
    // be quoted.
    if (read.ec == std::errc() && read.ptr == end && std::isfinite(number) && field[0] != '+') {
        out += field;
        return;
    }
    // dump adds the quotes and escapes what the text holds.
    out += json(field).dump();
}

// The long CSV of a grid as it is written, kept as CSV or turned line by line
// into JSON ({"columns": [...], "rows": [[...], ...]}), within the limits of a
// response: a write past the size or the deadline fails, and the grid stops.
class response_body : public std::streambuf {
public:
    // Why the body stopped accepting text. answer turns too_large into a 413 and too_slow into a
    // 408.
    enum class stop { none, too_large, too_slow };

    response_body(bool as_json, clock_type::time_point deadline) : json_(as_json), deadline_(deadline) {}

    // The whole body, once the grid is written.
    std::string take() {
        // Closes the JSON that take_line left open, so it must be called once, after the last
        // write, and only when why() is none. With no line at all there is no heading to close,
        // hence the complete empty object.
        if (json_) body_ += first_ ? "{\"columns\":[],\"rows\":[]}" : "]}";
        return std::move(body_);
    }
    stop why() const { return why_; }

protected:
    // No buffer area is set up, so single characters come here and are passed to xsputn, leaving
    // one place that handles lines and limits. An eof argument carries no character and is
    // answered as success.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // Once stopped, the body refuses further text. The short count makes the ostream set its
        // bad state, which is how the writer learns that it should end.
        if (why_ != stop::none) return 0;
        for (std::streamsize i = 0; i < n; ++i) {
            if (s[i] != '\n') {
                // Text is held until its newline, because a write may end in the middle of a line
                // and a row can be split into fields only when complete. A last line reaches the
                // body only if it ends with a newline.
                line_ += s[i];
            } else if (!take_line()) {
                return i;
            }
        }
        return n;
    }

private:
    bool take_line() {
        if (!json_) {
            body_ += line_;
            body_ += '\n';
        } else if (first_) {
            // The first line is the heading: it opens the columns, closes them and opens the rows,
            // which stay open until take().
            body_ += "{\"columns\":[";
            append_row(true);
            body_ += "],\"rows\":[";
            first_ = false;
        } else {
            // The comma goes before each row but the first, so nothing has to be removed at the
            // end. Two lines after the heading a,b, 1,2 and then ,x, give "rows":[[1,2],[null,x]]
            // with the x in quotes.
            body_ += rows_ == 0 ? "[" : ",[";
            append_row(false);
            body_ += ']';
            ++rows_;
        }
        line_.clear();
        // Tested after the line is added, so the body can pass the limit by one line; that does no
        // harm to the client, as answer drops a stopped body. Looking at the clock once a line
        // keeps the cost per character low.
        if (body_.size() > serve_limits::response_bytes) why_ = stop::too_large;
        else if (clock_type::now() > deadline_) why_ = stop::too_slow;
        return why_ == stop::none;
    }

    void append_row(bool heading) {
        bool first = true;
        for (const std::string& field : csv_fields(line_)) {
            if (!first) body_ += ',';
            first = false;
            // Column names are quoted whatever they look like, while values go through
            // append_json_field and may become numbers or null.
            if (heading) body_ += json(field).dump();
            else append_json_field(field, body_);
        }
    }

    bool json_;
    clock_type::time_point deadline_;
    std::string body_, line_;
    // True until the heading line has been taken; take() reads it to tell an empty output from one
    // with a heading.
    bool first_ = true;
    std::size_t rows_ = 0;
    stop why_ = stop::none;
};

// The one form of every refusal: a JSON object with the key error, sent even to a client that
// asked for CSV.
void send_message(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(json{{"error", message}}.dump() + "\n", "application/json");
}

// ---------------------------------------------------------------- the usage

// A float as a JSON number with the digits of its shortest text (not those of
// the double it widens to).
json float_json(float value) { return std::stod(free_format(value)); }

json range_json(const applicability_range& r) {
    return {{"name", r.name()}, {"model", r.model},      {"quantity", r.quantity},
            {"mechanism", r.mechanism}, {"lower", float_json(r.lower)}, {"upper", float_json(r.upper)},
            {"unit", r.unit},   {"note", r.note}};
}

// An input without a limit on one side has an infinite bound, which JSON cannot express, so it is
// sent as null.
json bound_json(float value) { return std::isfinite(value) ? float_json(value) : json(nullptr); }

// Gathers what a client needs to build its form: inputs, choices, periods, ranges and limits. Most
// of it comes from the tables and constants that the request parsers use, so the description
// follows them.
json usage_json(const grid_data& data, int time_limit) {
    json inputs = json::array();
    for (int i = 0; i < nvalues_record; ++i) {
        const grid_input_usage& u = grid_input_usages[i];
        inputs.push_back({{"name", grid_input_names[i]},
                          {"description", grid_descriptions[i]},
                          {"unit", u.unit},
                          {"lower", bound_json(u.lower)},
                          {"upper", bound_json(u.upper)},
                          {"lower_open", u.lower_open},
                          {"allowed", u.allowed},
                          {"left_out", u.left_out}});
    }
    std::vector<float> every_period;
    // Expands "all" through the same parser as a request does, so the list published is the one
    // that "all" evaluates.
    parse_grid_values("all", true, every_period);
    json periods = json::array();
    for (float T : every_period) periods.push_back(float_json(T));
    json ranges = json::array();
    for (const applicability_range& r : data.ranges->ranges()) ranges.push_back(range_json(r));
    // In these braces a list made up of name and value pairs becomes an object and another list
    // becomes an array, so adding an element of a different shape can change the JSON type. The
    // ordered json type keeps the keys in the order written.
    return {
        {"program", std::string("kestrelshake ") + KESTRELSHAKE_VERSION},
        {"inputs", inputs},
        {"values",
         "each input: a number, a list of numbers, or a text as on the command line: a list "
         "\"a,b,c\", a range \"lo:hi:n\" (n values evenly spaced, both ends included) or "
         "\"lo:hi:n:log\" (evenly in logarithm); for T also \"all\""},
        {"options",
         {{{"name", option_nsigma}, {"default", 1}, {"allowed", "a number, 0 or more"},
           {"description", "median_minus/plus = median*exp(-/+ nsigma*sigma)"}},
          {{"name", option_vs30_kind}, {"default", "inferred"}, {"allowed", {"inferred", "measured"}},
           {"description", "standard deviations of AS08 and CY08 for inferred or measured Vs30"}},
          {{"name", option_component}, {"default", "geomean"}, {"allowed", {"geomean", "arbitrary"}},
           {"description", "CB08's total sigma for the geometric mean or an arbitrary component"}}}},
        {"statistics",
         {{"names", statistics_options},
          {"description",
           "on POST /api/grid, as grid's options of the same names: weights (w1,w2,w3,w4 or "
           "AS08=0.4,CY08=0.6; no file), combine (mixture, logmean, linear), percentiles, epsilon, "
           "exceed (lists), truncate (n sigma); any of them adds the row model=combined"}}},
        {"cms",
         {{"names", accepted_cms_names()},
          {"description",
           "POST /api/cms, as the cms command: one value of each input, T the periods of the "
           "spectrum (default those all four models tabulate), Tstar, and one of epsilon, Sa (g) "
           "or percentile"}}},
        {"periods", periods},
        {"applicability", ranges},
        {"limits",
         {{"body_bytes", serve_limits::body_bytes},
          {"scenarios", serve_limits::scenarios},
          {"response_bytes", serve_limits::response_bytes},
          {"seconds", time_limit},
          {"grids_at_once", serve_limits::grids_at_once}}},
    };
}

// ---------------------------------------------------------------- the server

std::string_view content_type(std::string_view path) {
    const auto ends = [&](std::string_view suffix) { return path.ends_with(suffix); };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    return "text/plain; charset=utf-8";
}

// Ties the routes to the code that answers them. A POST goes through answer, which parses, waits
// for a slot, writes CSV into a response_body and picks the status; a GET returns the usage text
// or an asset held in memory. Handlers run at the same time on the pool's threads, so what they
// share is constant, apart from the semaphore. The data and the models are held by reference and
// must outlive the server.
class grid_server {
public:
    grid_server(const grid_data& data, const ground_motion_models& models, int time_limit)
        : data_(data), models_(models), time_limit_(time_limit), usage_(usage_json(data, time_limit).dump(1) + "\n") {
        // The library takes ownership of the pool that this returns and deletes it when listening
        // ends.
        server_.new_task_queue = [] { return new httplib::ThreadPool(serve_limits::threads); };
        server_.set_payload_max_length(serve_limits::body_bytes);
        server_.set_read_timeout(serve_limits::idle_seconds, 0);
        server_.set_write_timeout(serve_limits::idle_seconds, 0);
        server_.set_keep_alive_timeout(serve_limits::idle_seconds);
        server_.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}});
        // No response is compressed: on the loopback it costs more than it saves
        // (the library's brotli at its default quality takes seconds a megabyte,
        // which would put a large grid past its time). The library decides from
        // the request's Accept-Encoding alone, so that is what is taken away;
        // the request object is the server's own, handed on as const.
        server_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Handlers are tried in the order they are registered, so this route must come before the
        // ".*" below, which would take its path for an asset and answer 404.
        server_.Get("/api/usage", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(usage_, "application/json");
        });
        server_.Post("/api/grid", [this](const httplib::Request& req, httplib::Response& res) { grid(req, res); });
        server_.Post("/api/cms", [this](const httplib::Request& req, httplib::Response& res) { cms(req, res); });
        server_.Get(".*", [](const httplib::Request& req, httplib::Response& res) { asset(req, res); });
        server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // The library calls this for error statuses, including those set by the handlers here.
            // The test keeps the specific message that send_message has already written and fills
            // in one for errors the library raised itself.
            if (res.body.empty()) send_message(res, res.status, status_message(res.status));
        });
        server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // Covers exceptions that a handler lets through; the client gets a general sentence
            // and not the exception's text.
            send_message(res, 500, "the request could not be served");
        });
    }

    httplib::Server& server() { return server_; }

private:
    static std::string status_message(int status) {
        switch (status) {
        case 404: return "no such page or API; the API is GET /api/usage, POST /api/grid and POST /api/cms";
        case 405: return "the method is not allowed here; the API is GET /api/usage, POST /api/grid and POST /api/cms";
        case 413:
            return "the request body is larger than " + std::to_string(serve_limits::body_bytes) + " bytes";
        case 400: return "the request is not a well-formed HTTP request";
        default: return "the request was refused (HTTP status " + std::to_string(status) + ")";
        }
    }

    static void asset(const httplib::Request& req, httplib::Response& res) {
        // Both branches are views: the second looks into the request's own path, which lives as
        // long as the request. The path is compared whole with those of the assets, so a request
        // does not reach the file system.
        const std::string_view path = req.path == "/" ? std::string_view("/index.html") : req.path;
        for (const web_asset& a : web_assets()) {
            if (a.path == path) {
                // The size is passed because an asset such as a PNG may hold zero bytes. The type
                // is copied into a string since the library wants a terminated text and a view
                // does not promise one.
                res.set_content(a.bytes.data(), a.bytes.size(), std::string(content_type(path)).c_str());
                if (path == "/index.html") {
                    // Nothing the page uses comes from anywhere but this server.
                    res.set_header("Content-Security-Policy",
                                   "default-src 'self'; img-src 'self' data: blob:; "
                                   "style-src 'self' 'unsafe-inline'; connect-src 'self'");
                }
                return;
            }
        }
        send_message(res, 404, "no such page or API; the API is GET /api/usage, POST /api/grid and POST /api/cms");
    }

    void grid(const httplib::Request& req, httplib::Response& res) {
        answer(req, res, grid_request_of, [this](const grid_request& q, std::ostream& out) {
            // write_grid wants a stream for its messages; they are collected here and dropped, so
            // the client gets the rows alone.
            std::ostringstream messages;
            write_grid(q, data_, out, messages);
        });
    }

    void cms(const httplib::Request& req, httplib::Response& res) {
        answer(req, res, cms_request_of, [this](const cms_request& q, std::ostream& out) {
            write_cms_spectrum(q, models_, out);
            out.flush();
        });
    }

    // A request read by parse and answered by write (CSV on a stream) within
    // the limits: the CSV as it is, or turned into JSON.
    template <typename Parse, typename Write>
    void answer(const httplib::Request& req, httplib::Response& res, Parse parse, Write write) {
        // Set before parsing and before waiting for a slot, so the limit covers the whole request.
        // With a limit of 30 s, a request that waits 20 s for a slot has 10 s left to write its
        // answer.
        const clock_type::time_point deadline =
            clock_type::now() + std::chrono::seconds(time_limit_);
        decltype(parse(req.body)) request;
        try {
            request = parse(req.body);
        } catch (const refusal& r) {
            send_message(res, r.status, r.message);
            return;
        }
        // Waits instead of refusing at once, so a short burst is served in turn; the 429 comes
        // when no slot is free by the deadline. The waiting request occupies its pool thread
        // meanwhile.
        if (!slots_.try_acquire_until(deadline)) {
            send_message(res, 429, "the server is busy with " + std::to_string(serve_limits::grids_at_once) +
                                       " grids; try again");
            return;
        }
        // JSON is the default; CSV is sent when the Accept header contains text/csv anywhere.
        const bool as_csv = req.get_header_value("Accept").find("text/csv") != std::string::npos;
        response_body body(!as_csv, deadline);
        std::ostream out(&body);
        std::string failure;
        try {
            write(request, out);
        } catch (const fatal_error& e) {
            // An error of the calculation itself, such as inputs that the models refuse, is kept
            // until the body's own state has been looked at.
            failure = e.what();
        }
        slots_.release();
        // The limits are tested before the failure because a writer whose stream has gone bad may
        // also report an error, and that would hide the real reason from the client.
        if (body.why() == response_body::stop::too_large) {
            send_message(res, 413, "the response would be larger than " +
                                       std::to_string(serve_limits::response_bytes) +
                                       " bytes (the limit per request); ask for fewer values");
        } else if (body.why() == response_body::stop::too_slow) {
            send_message(res, 408, "the grid took longer than " + std::to_string(time_limit_) +
                                       " s (the limit per request); ask for fewer values");
        } else if (!failure.empty()) {
            send_message(res, 400, message_line(failure));
        } else {
            res.status = 200;
            // Moves the text in place of copying it, which counts for a body that may be close to
            // the size limit.
            res.body = body.take();
            res.set_header("Content-Type", as_csv ? "text/csv; charset=utf-8" : "application/json");
        }
    }

    const grid_data& data_;
    const ground_motion_models& models_;
    const int time_limit_;
    // Rendered once in the constructor, as neither the data nor the limits change while the server
    // runs.
    const std::string usage_;
    // Bounds the evaluations running at once, separately from the number of pool threads, so that
    // the page and the usage can be served while grids are computed.
    std::counting_semaphore<serve_limits::grids_at_once> slots_{serve_limits::grids_at_once};
    httplib::Server server_;
};

// Hands the address to the desktop's opener; when there is none the address
// printed at start is the way in.
void open_in_browser(const std::string& url, std::ostream& err) {
    // The argument list must end with a null pointer. The address is an argument of its own and no
    // shell reads it, so its characters need no quoting.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        err << "kestrelshake: could not start xdg-open; open " << url << " in a browser\n";
    }
}

}  // namespace

// Loads the data, binds the port, prints the address and then blocks until the server is stopped.
// Returns 1 if it cannot listen and 0 after a stop.
int serve(const serve_options& options, std::ostream& out, std::ostream& err) {
    grid_data data(data_location());
    // Done before the server exists, because from then on the data are used through a const
    // reference by several threads.
    data.read_every_conversion_file();
    const std::string dir = data_location();
    const ground_motion_models models = ground_motion_models::load(
        dir + "coefficients", dir + "rjb2rrup", dir + applicability_ranges_file);
    grid_server server(data, models, options.time_limit);
    httplib::Server& http = server.server();
    // Port 0 asks the system for a free one, and the number it gives is used in the address. Both
    // ways of binding end in -1 on failure, so one test covers them.
    const int port = options.port == 0 ? http.bind_to_any_port(options.host)
                                       : (http.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port < 0) {
        err << "kestrelshake: could not listen on " << options.host << " port " << options.port
            << " (in use, or not an address of this machine)\n";
        return 1;
    }
    // An IPv6 address needs brackets in a URL to keep its colons apart from the port's: ::1
    // becomes [::1].
    const std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
    const std::string url = "http://" + host + ":" + std::to_string(port) + "/";
    // endl flushes, so the address is visible before the call that blocks, even when the output is
    // a pipe.
    out << "kestrelshake serve: " << url << " (Ctrl-C stops)" << std::endl;
    // The port is already bound and listening, so a browser that connects before the accept loop
    // starts waits in the queue. Starting the opener before the signals are blocked also matters:
    // a child inherits the mask and would otherwise ignore Ctrl-C.
    if (options.open) open_in_browser(url, err);
    // Ctrl-C and a termination request stop the server between requests.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must come before any thread is started: the stopper and the pool's threads inherit the mask,
    // so a signal stays pending for sigwait and does not end the process in one of them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // An ordinary thread waits for the signal, because stop() is not something that may be called
    // from a signal handler. It makes listen_after_bind below return.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        http.stop();
    });
    http.listen_after_bind();
    if (stopper.joinable()) {
        // The server may also return without a signal, with the stopper still waiting; this
        // SIGTERM, sent to that thread alone, is taken by sigwait and lets it finish. Without it
        // the join would hang, and leaving out the join would end the program when the thread
        // object is destroyed.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    return 0;
}

}  // namespace kestrelshake
