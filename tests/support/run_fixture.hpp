// Whole runs driven in-process, each test in a scratch directory of its own: a
// control file in the program's layout, the answers to the prompt, the console
// and the lines of the output table.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrelshake/driver.hpp"
#include "support/test_support.hpp"

namespace kestrelshake::testing {

struct run_result {
    int status;
    std::string console;
    std::vector<std::string> output;  // lines of the output file; empty when it was not written
    bool output_exists;
};

// The settings of a control file; the defaults name the shipped data.
struct control_settings {
    std::string version = "09/09/10";
    std::string header = "Test run";
    std::string coefficients = std::string(KESTRELSHAKE_DATA_DIR) + "/coefficients/";
    std::string conversion = std::string(KESTRELSHAKE_DATA_DIR) + "/rjb2rrup/";
    std::string output;
    std::string units = "N";
};

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_scratch_directory("ks_run_");
        out_ = (dir_ / "table.out").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A control file in this layout: settings, then the records that follow.
    static std::string control_text(const control_settings& c, const std::string& records) {
        return "! version\n" + c.version + "\n! heading\n" + c.header + "\n! model coefficients\n" +
               c.coefficients + "\n! conversion tables\n" + c.conversion + "\n! output\n" + c.output +
               "\n! units\n" + c.units + "\n! records\n" + records;
    }

    // The default settings with this test's output file.
    control_settings settings() const {
        control_settings c;
        c.output = out_;
        return c;
    }

    std::string control(const std::string& records, const std::string& header = "Test run",
                        const std::string& units = "N", const std::string& version = "09/09/10") {
        control_settings c = settings();
        c.header = header;
        c.units = units;
        c.version = version;
        return control_text(c, records);
    }

    std::string write_control(const std::string& text, const std::string& name = "run.ctl") {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    run_result run(const std::string& answers) {
        std::istringstream in(answers);
        std::ostringstream console;
        run_result r;
        r.status = run_kestrelshake(in, console);
        r.console = console.str();
        r.output_exists = std::filesystem::exists(out_);
        std::ifstream file(out_);
        for (std::string line; std::getline(file, line);) r.output.push_back(line);
        return r;
    }

    run_result run_control(const std::string& text) { return run(write_control(text) + "\n"); }

    std::filesystem::path dir_;
    std::string out_;
};

}  // namespace kestrelshake::testing
