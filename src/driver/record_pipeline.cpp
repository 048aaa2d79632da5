// The record lines of a run in input order, on one thread or on several.
#include "driver/record_pipeline.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "text/console.hpp"

namespace kestrelshake {

namespace {

// Lines per chunk: enough work per hand-over between threads (a few hundred
// microseconds), few enough that the window of chunks stays small.
constexpr std::size_t chunk_lines = 256;
// Chunks read ahead of the one being written, per worker.
constexpr std::size_t chunks_per_worker = 4;
// More workers than this only add memory (a window of chunks each).
constexpr int most_workers = 64;

void run_serial(const record_pipeline& pipeline) {
    record_output out;
    console_capture capture;
    capture.capture_into(out.console);
    const thread_console_binding bound(capture.stream());
    std::string_view line;
    int line_number = 0;
    while (pipeline.read(line, line_number)) {
        out.clear();
        try {
            pipeline.evaluate(line, line_number, out);
        } catch (...) {
            pipeline.write(out);
            throw;
        }
        pipeline.write(out);
    }
}

// Whole record lines read together, and what evaluating them gave.
struct chunk {
    struct line_ref {
        std::size_t offset;
        std::size_t length;
        int number;
    };
    std::string text;  // the lines one after another
    std::vector<line_ref> lines;
    std::vector<record_output> outputs = std::vector<record_output>(chunk_lines);
    std::size_t evaluated = 0;          // outputs to write, a failed record's included
    std::exception_ptr record_failure;  // of the last record evaluated
    std::exception_ptr read_failure;    // of reading the line after the last
    bool ready = false;                 // evaluated; guarded by the pool's lock

    void reset() {
        text.clear();
        lines.clear();
        evaluated = 0;
        record_failure = nullptr;
        read_failure = nullptr;
        ready = false;
    }

    std::string_view line(std::size_t i) const {
        return std::string_view(text).substr(lines[i].offset, lines[i].length);
    }
};

// Reads up to a chunk of lines; false when the records have ended (also after
// a read failure, which the chunk keeps).
bool fill(const record_pipeline& pipeline, chunk& c) {
    c.reset();
    std::string_view line;
    int line_number = 0;
    try {
        while (c.lines.size() < chunk_lines) {
            if (!pipeline.read(line, line_number)) return false;
            c.lines.push_back({c.text.size(), line.size(), line_number});
            c.text.append(line);
        }
    } catch (...) {
        c.read_failure = std::current_exception();
        return false;
    }
    return true;
}

// The workers: each takes the next chunk handed over and evaluates its lines,
// its console bound to the output of the record it is at.
class worker_pool {
public:
    worker_pool(const record_pipeline& pipeline, int jobs) : pipeline_(pipeline) {
        try {
            for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
        } catch (...) {
            // No thread to be had: the ones started are stopped before the failure goes on.
            stop();
            throw;
        }
    }
    ~worker_pool() { stop(); }
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // Stops the workers (a worker at a record finishes it) and joins them.
    void stop() {
        stopping_.store(true);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        work_to_do_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    void hand_over(chunk& c) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(&c);
        }
        work_to_do_.notify_one();
    }
    bool is_ready(const chunk& c) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return c.ready;
    }
    void wait_until_ready(const chunk& c) {
        std::unique_lock<std::mutex> lock(mutex_);
        chunk_done_.wait(lock, [&] { return c.ready; });
    }

private:
    void work() {
        console_capture capture;
        const thread_console_binding bound(capture.stream());
        while (chunk* c = next_chunk()) {
            evaluate(*c, capture);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                c->ready = true;
            }
            chunk_done_.notify_all();
        }
    }
    chunk* next_chunk() {
        std::unique_lock<std::mutex> lock(mutex_);
        work_to_do_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (closing_) return nullptr;
        chunk* c = queue_.front();
        queue_.pop_front();
        return c;
    }
    void evaluate(chunk& c, console_capture& capture) {
        for (std::size_t i = 0; i < c.lines.size() && !stopping_.load(); ++i) {
            record_output& out = c.outputs[i];
            out.clear();
            capture.capture_into(out.console);
            c.evaluated = i + 1;
            try {
                pipeline_.evaluate(c.line(i), c.lines[i].number, out);
            } catch (...) {
                c.record_failure = std::current_exception();
                return;
            }
        }
    }

    const record_pipeline& pipeline_;
    std::mutex mutex_;
    std::condition_variable work_to_do_;
    std::condition_variable chunk_done_;
    std::deque<chunk*> queue_;
    bool closing_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

// Writes a chunk's records in order; its failure, if any, after them.
void write_chunk(const record_pipeline& pipeline, const chunk& c) {
    for (std::size_t i = 0; i < c.evaluated; ++i) pipeline.write(c.outputs[i]);
    if (c.record_failure) std::rethrow_exception(c.record_failure);
    if (c.read_failure) std::rethrow_exception(c.read_failure);
}

void run_parallel(const record_pipeline& pipeline, int jobs) {
    const std::size_t window = chunks_per_worker * static_cast<std::size_t>(jobs);
    std::vector<std::unique_ptr<chunk>> ring;
    for (std::size_t i = 0; i < window; ++i) ring.push_back(std::make_unique<chunk>());
    // Declared after the chunks: on leaving, early or not, the workers are
    // stopped and joined before the chunks go.
    worker_pool pool(pipeline, jobs);
    std::size_t next_read = 0, next_write = 0;
    bool more = true;
    while (more || next_write < next_read) {
        if (more && next_read - next_write < window) {
            chunk& c = *ring[next_read % window];
            more = fill(pipeline, c);
            pool.hand_over(c);
            ++next_read;
        }
        // Write what is ready at the front; wait for it only when nothing else can be done.
        while (next_write < next_read) {
            const chunk& front = *ring[next_write % window];
            if (!pool.is_ready(front)) {
                if (more && next_read - next_write < window) break;
                pool.wait_until_ready(front);
            }
            write_chunk(pipeline, front);
            ++next_write;
        }
    }
}

}  // namespace

void run_records(const record_pipeline& pipeline, int jobs) {
    if (jobs <= 1) {
        run_serial(pipeline);
        return;
    }
    run_parallel(pipeline, jobs < most_workers ? jobs : most_workers);
}

}  // namespace kestrelshake
