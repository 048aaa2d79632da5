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
// its console bound to the output of the record it is at. The chunks are
// written by the workers too, strictly in input order: the worker that finds
// the oldest unwritten chunk evaluated writes it, and every following one that
// is ready, while the others go on evaluating. The reading thread only reads.
class worker_pool {
public:
    worker_pool(const record_pipeline& pipeline, std::vector<std::unique_ptr<chunk>>& ring,
                int jobs)
        : pipeline_(pipeline), ring_(ring) {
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

    // Waits for a free chunk of the ring, the one after the last handed over;
    // null once a chunk's writing has failed.
    chunk* free_chunk() {
        std::unique_lock<std::mutex> lock(mutex_);
        chunk_written_.wait(lock, [&] { return failure_ || handed_over_ - written_ < ring_.size(); });
        if (failure_) return nullptr;
        return ring_[handed_over_ % ring_.size()].get();
    }
    void hand_over(chunk& c) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(&c);
            ++handed_over_;
        }
        work_to_do_.notify_one();
    }
    // Waits until every chunk handed over is written, or one failed; raises
    // that failure: a record's or a read's, or of writing.
    void wait_until_written() {
        std::unique_lock<std::mutex> lock(mutex_);
        chunk_written_.wait(lock, [&] { return failure_ || written_ == handed_over_; });
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void work() {
        console_capture capture;
        const thread_console_binding bound(capture.stream());
        while (chunk* c = next_chunk()) {
            evaluate(*c, capture);
            std::unique_lock<std::mutex> lock(mutex_);
            c->ready = true;
            write_ready_chunks(lock);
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
    // Unless another worker is writing, writes the oldest chunks while they
    // are ready; the lock is let go while a chunk is written.
    void write_ready_chunks(std::unique_lock<std::mutex>& lock) {
        if (writing_) return;
        writing_ = true;
        while (!failure_ && written_ < handed_over_) {
            chunk& front = *ring_[written_ % ring_.size()];
            if (!front.ready) break;
            lock.unlock();
            std::exception_ptr failed;
            try {
                write_chunk(front);
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed) {
                failure_ = failed;
                stopping_.store(true);
            } else {
                ++written_;
            }
            chunk_written_.notify_all();
        }
        writing_ = false;
    }
    // Writes a chunk's records in order; its failure, if any, after them.
    void write_chunk(const chunk& c) {
        for (std::size_t i = 0; i < c.evaluated; ++i) pipeline_.write(c.outputs[i]);
        if (c.record_failure) std::rethrow_exception(c.record_failure);
        if (c.read_failure) std::rethrow_exception(c.read_failure);
    }

    const record_pipeline& pipeline_;
    std::vector<std::unique_ptr<chunk>>& ring_;
    std::mutex mutex_;
    std::condition_variable work_to_do_;
    std::condition_variable chunk_written_;
    std::deque<chunk*> queue_;
    std::size_t handed_over_ = 0;  // chunks handed over, in input order
    std::size_t written_ = 0;      // of those, written (the oldest first)
    bool writing_ = false;         // a worker is writing chunks
    std::exception_ptr failure_;   // the first failure written, which ends the run
    bool closing_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

void run_parallel(const record_pipeline& pipeline, int jobs) {
    const std::size_t window = chunks_per_worker * static_cast<std::size_t>(jobs);
    std::vector<std::unique_ptr<chunk>> ring;
    for (std::size_t i = 0; i < window; ++i) ring.push_back(std::make_unique<chunk>());
    // Declared after the chunks: on leaving, early or not, the workers are
    // stopped and joined before the chunks go.
    worker_pool pool(pipeline, ring, jobs);
    bool more = true;
    while (more) {
        chunk* c = pool.free_chunk();
        if (c == nullptr) break;
        more = fill(pipeline, *c);
        pool.hand_over(*c);
    }
    pool.wait_until_written();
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
