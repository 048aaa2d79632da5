// The file readers of the Python package: the table and the CSV a run writes,
// parsed in compiled code into the arrays of the frame.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <fstream>
#include <unordered_map>

#include "file_readers.hpp"

namespace py = pybind11;
namespace kr = kestrelshake::readers;

namespace {

// Raises Python's OSError, or the subclass that fits errno, with the path in it. This touches
// Python state, so the GIL must be held. Binary mode leaves line ends to the parsers.
std::ifstream open_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    return in;
}

// Hands a file to feed in pieces of whole rows, a block at a time, so that a
// large file is never held whole.
template <typename Feed>
void feed_blocks(std::ifstream& in, bool quoted_fields, Feed&& feed) {
    // 8 MiB, or 8,388,608 bytes. text grows beyond this when a block ends inside a row, as the
    // unfinished part is kept for the next one.
    constexpr std::size_t block = std::size_t{8} << 20;
    std::string text;
    while (in) {
        // The unfinished row of the previous block lies at the front of text, and the new block is
        // read in behind it.
        const std::size_t kept = text.size();
        text.resize(kept + block);
        in.read(text.data() + kept, static_cast<std::streamsize>(block));
        text.resize(kept + static_cast<std::size_t>(in.gcount()));
        // A read that comes up short clears the stream's good state, and what is left is then
        // handed over whole, so a last line without an LF is not lost. A file of exactly one block
        // needs a second pass, which reads nothing and passes on the rest.
        const std::size_t end = in ? kr::end_of_whole_rows(text, quoted_fields) : text.size();
        feed(std::string_view(text).substr(0, end));
        text.erase(0, end);
    }
}

// The values are not copied: the vector moves to the heap, NumPy uses its memory, and the capsule,
// as the array's base, deletes it when the array goes.
py::array_t<float> float_array(std::vector<float>&& values, std::vector<py::ssize_t> shape) {
    auto* owned = new std::vector<float>(std::move(values));
    py::capsule free_when_done(owned, [](void* p) { delete static_cast<std::vector<float>*>(p); });
    return py::array_t<float>(shape, owned->data(), free_when_done);
}

// One Python string per distinct text (rows share their ranges and messages).
py::array text_array(std::vector<std::string>& texts) {
    py::array column = py::module_::import("numpy").attr("empty")(texts.size(), py::arg("dtype") = "O");
    auto** data = static_cast<PyObject**>(column.mutable_data());
    std::unordered_map<std::string, py::object> strings;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto known = strings.find(texts[i]);
        if (known == strings.end()) known = strings.emplace(texts[i], py::str(texts[i])).first;
        // Each cell owns a reference of its own, so one is added per row; those in the map go when
        // it is destroyed.
        data[i] = known->second.inc_ref().ptr();
    }
    return column;
}

py::tuple read_table(const std::string& path, const std::vector<kr::table_column>& columns,
                     std::size_t line_length) {
    std::ifstream in = open_file(path);
    kr::table_contents t;
    {
        // Other Python threads can run while the file is parsed, so nothing in this block may
        // touch a Python object. A not_a_table thrown here takes the GIL back as the block
        // unwinds, before it becomes a Python exception.
        py::gil_scoped_release unlocked;
        kr::table_reader reader(columns, line_length, path);
        feed_blocks(in, false, [&](std::string_view lines) { reader.feed(lines); });
        t = reader.finish();
    }
    const auto rows = static_cast<py::ssize_t>(t.rows), cols = static_cast<py::ssize_t>(columns.size());
    return py::make_tuple(float_array(std::move(t.values), {rows, cols}), py::cast(t.units));
}

// The heading needs the first line only: the file is read up to its first line end.
py::list read_csv_heading(const std::string& path) {
    std::ifstream in = open_file(path);
    std::string first;
    std::getline(in, first);
    return py::cast(kr::read_csv_heading(first, path));
}

py::dict read_csv(const std::string& path, const std::vector<std::string>& text_columns) {
    std::ifstream in = open_file(path);
    kr::csv_contents c;
    {
        py::gil_scoped_release unlocked;
        kr::csv_reader reader(text_columns, path);
        feed_blocks(in, true, [&](std::string_view rows) { reader.feed(rows); });
        c = reader.finish();
    }
    py::dict columns;
    for (std::size_t j = 0; j < c.heading.size(); ++j) {
        const py::str name(c.heading[j]);
        // A second column of the same name would silently replace the first in the dict, so it is
        // refused.
        if (columns.contains(name)) throw kr::not_a_table(path + ": not a kestrelshake CSV (column " + c.heading[j] + " twice)");
        // The same test by name that csv_reader made, so it picks the list that was filled.
        if (std::find(text_columns.begin(), text_columns.end(), c.heading[j]) != text_columns.end()) {
            columns[name] = text_array(c.texts[j]);
        } else {
            columns[name] = float_array(std::move(c.numbers[j]), {static_cast<py::ssize_t>(c.rows)});
        }
    }
    return columns;
}

}  // namespace

void add_readers(py::module_& m) {
    // Being a subclass of ValueError, it is also caught by Python code that catches ValueError.
    py::register_exception<kr::not_a_table>(m, "NotATable", PyExc_ValueError);
    py::class_<kr::table_column>(m, "TableColumn")
        .def(py::init([](std::string title, std::size_t start, std::size_t width, std::string mark) {
                 return kr::table_column{std::move(title), start, width, std::move(mark)};
             }),
             py::arg("title"), py::arg("start"), py::arg("width"), py::arg("mark"));
    m.def("read_table", &read_table, py::arg("path"), py::arg("columns"), py::arg("line_length"),
          "Reads a fixed-width output table: (values float32 (rows, columns), units or None).");
    m.def("read_csv_heading", &read_csv_heading, py::arg("path"), "The first row of a CSV file.");
    m.def("read_csv", &read_csv, py::arg("path"), py::arg("text_columns"),
          "Reads a CSV: a dict of its columns by heading, float32 arrays or object arrays of texts.");
}
