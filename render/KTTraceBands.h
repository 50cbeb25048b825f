#pragma once
// KTTraceBands: the rows of the vector engine's trace pass worked out ahead of the tracer, in bands of
// rows on worker threads. A band is the scan conversion of the static and moving polygons over its rows
// (bands one after the other, each on whichever worker is free, since a polygon's scan state steps down
// the rows) and then the shadow, highlight and reflection values of every owned sample of those rows, or
// with run rows the spans' depths and their resolution into runs (bands in parallel). With run rows on
// worker threads only the polygons' edge chains are stepped band after band (KTScanCursor, from which
// each band takes a copy at its first row) and the bands' scans run in parallel too. The tracer takes the
// rows in order and merges each into its window, so the frame is the one the rows give when worked out
// one after the other on one thread.
//
// Threads: while the bands run, the workers read the engine, its polygons, lights, materials and ray
// tree and the static and moving row tables; they write only the rows and scratch of their band, their own
// rays, and (one band's scan at a time, in row order) the scan states of the static and moving polygons and
// of their scan edges, or with cursors the chain's cursors and marks (the polygons' scan states and edges
// are then only read). The caller's thread writes none of these until Finish (the polygons the scan shows
// are recorded and marked visible by Finish); it may step the translucent polygons, whose scan states and
// edges are their own, and exchange the static owner and depth cells (or run rows) of the rows of the band
// it reads. Nothing records undo or notifies. Rows pass between threads under the bands' lock.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "render/KTPolygonList.h"
#include "render/KTScanState.h"
#include "render/KTTraceRunRow.h"

class KTPolmo;
class KTPolygon;

// One row of a band: the cells the scan conversion and the effect values write into the tracer's
// newest window rows, in the same layout (cell 0 the border, region rows with their range words at
// cells width and width + 1).
struct KTTraceRow {
    // A region cell no span wrote.
    static constexpr int32_t kUnwritten = INT32_MIN;

    // Owner and depth cells and the owner range after the static polygons [0] and after the moving
    // ones [1] (only with moving polygons).
    std::vector<KTPolygon*> owners[2];
    std::vector<uint32_t> depths[2];
    KTRowRange ranges[2];
    // Region cells of the static and moving layers, kUnwritten where no span wrote.
    std::vector<int32_t> regions[2];
    // Shadow, highlight and reflection values (0 where not written).
    std::vector<int32_t> effects[3];
    // Whether the static [0] and moving [1] scans wrote any span.
    bool scanned[2] = {false, false};
    // With runs: the static layer's spans (in scan order, their order by first cell and the range they
    // cover), resolved into runs in place of its owner, depth and region cells.
    std::vector<KTTraceSpan> spans;
    std::vector<int32_t> spanOrder;
    KTRowRange spanRange;
    KTTraceRunRow runs;
};

struct KTTraceBandSetup {
    int columns = 0;
    int rows = 0;
    // Scan options of the static and moving layers: banded spans, and whether moving polygons are
    // scanned into a layer of their own.
    bool banded = false;
    bool moving = false;
    // The static layer as run rows (neither banded nor moving, no effect layers).
    bool runs = false;
    // Effect layers: shadows, highlights, reflections; the reuse rule of the first two and its step.
    bool effects[3] = {false, false, false};
    bool reuseShadows = false;
    bool reuseHighlights = false;
    int step = 1;
    // Threads, the caller's included; 1 works every band out on the caller's thread when asked.
    int threads = 1;
};

class KTTraceBandStore;

// Threads that run one job each at a time: a pass's worker loop, started on as many of them as it asks
// for (threads are made as needed and then kept, idle, for the next pass). Started and waited for from
// one thread.
class KTTraceWorkerPool {
public:
    KTTraceWorkerPool() = default;
    KTTraceWorkerPool(const KTTraceWorkerPool&) = delete;
    KTTraceWorkerPool& operator=(const KTTraceWorkerPool&) = delete;
    // Waits for the threads to finish their job and joins them.
    ~KTTraceWorkerPool();

    // Runs job on n threads; the number it runs on (fewer where the system refuses threads).
    int Start(int n, std::function<void()> job);
    // Waits until the started jobs have returned; those no thread has begun are not run.
    void Wait();

private:
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    std::function<void()> m_job;
    int m_pending = 0, m_running = 0;
    bool m_quit = false;
};

class KTTraceBands {
public:
    static constexpr int kShadow = 0, kHighlight = 1, kReflection = 2;
    // Rows of a band of run rows (tests set others).
    static inline int s_runBandRows = 64;

    // With a store the rows and the bands' scratch are taken from it and handed back to it by the
    // destructor, so that the next pass reuses their memory.
    KTTraceBands(KTPolmo& engine, const KTTraceBandSetup& setup, KTTraceBandStore* store = nullptr);
    KTTraceBands(const KTTraceBands&) = delete;
    KTTraceBands& operator=(const KTTraceBands&) = delete;
    // Stops the workers (bands under way are finished first) and waits for them.
    ~KTTraceBands();

    // Row i (0 .. rows - 1, asked in order), waiting for its band; the rows of the bands before it are
    // given up. Rethrows what its band's work threw. Until then the caller may exchange the row's static
    // owner and depth cells for others of the same width, with ranges[0] the part of them to clear.
    KTTraceRow& Row(int i);
    // Stops and joins the workers, then marks the polygons the scan showed visible.
    void Finish();
    int GetBandRows() const { return m_bandRows; }
    int GetWorkerCount() const { return m_workerCount; }
    // The threads a setting of n stands for: n, or one per core for 0 and below.
    static int ResolveThreads(int n);

private:
    friend class KTTraceBandStore;
    enum class State { Free, Scanning, Scanned, Effects, Ready };
    struct Band {
        int index = -1;
        State state = State::Free;
        std::exception_ptr error;
        std::vector<KTPolygon*> visible;
        // Scratch of OrderSpans: each polygon's span in the row, and the spans placed.
        std::vector<int32_t> slots;
        std::vector<char> seen;
        // With cursors: the chains at the band's first row, stepped on by its scan, and the scan's marks.
        std::vector<KTScanCursor> cursors;
        std::vector<int32_t> marks;
        // The band that last listed each polygon (by index) as shown, so that a band lists it once.
        std::vector<int32_t> listed;
    };

    void Work();
    // These run without the lock on a band no other thread touches. With cursors ScanBand only steps
    // the chain over the band (its copy at the first row kept in the band) and ScanCursors scans the
    // band from that copy.
    void ScanBand(Band& band);
    void ScanCursors(Band& band, std::vector<KTScanCursor>& cursors, int32_t* marks);
    // The polygons the band's rows show, then the effect values.
    void ComputeEffects(Band& band);
    // Row i's span order by first cell (first: the band's first row).
    void OrderSpans(Band& band, int i, int first);
    void ClearRow(KTTraceRow& row) const;
    // Keeps each polygon of the band's shown list once.
    void DropRepeats(Band& band) const;
    KTTraceRow& RowOf(int i) { return m_rows[size_t(i % (m_inFlight * m_bandRows))]; }
    Band& BandSlot(int b) { return m_bands[size_t(b % m_inFlight)]; }
    void Stop();

    KTPolmo& m_engine;
    KTTraceBandSetup m_setup;
    KTTraceBandStore* m_store = nullptr;
    int m_width = 0;
    int m_bandRows = 1;
    int m_bandCount = 0;
    int m_inFlight = 1;
    std::vector<KTTraceRow> m_rows;
    std::vector<Band> m_bands;
    // The scan's active polygons, stepped by one band's scan at a time.
    KTPolygonList m_activeStatic{3}, m_activeMoving{3};
    // Run rows on workers: the static polygons' chains and marks, stepped by one band at a time; the
    // bands scan from copies.
    bool m_cursors = false;
    std::vector<KTScanCursor> m_chain;
    std::vector<int32_t> m_chainMarks;

    std::mutex m_lock;
    // Workers wait on m_changed for work, the caller on m_ready for its band.
    std::condition_variable m_changed;
    std::condition_variable m_ready;
    // The workers' threads: the store's, kept from pass to pass, or the pass's own.
    std::unique_ptr<KTTraceWorkerPool> m_ownPool;
    KTTraceWorkerPool* m_pool = nullptr;
    int m_workerCount = 0;
    int m_nextScan = 0; // the next band to scan
    bool m_scanRunning = false;
    bool m_scanFailed = false;
    int m_current = -1; // the band the caller reads
    int m_released = 0; // bands the caller has given up
    bool m_stop = false;
    std::vector<KTPolygon*> m_visible;
    bool m_finished = false;
};

// The memory of one pass's rows and bands, kept for the next pass (KTTraceBands' store). Used by one
// pass at a time, on the thread that makes and destroys it.
class KTTraceBandStore {
public:
    KTTraceBandStore() = default;
    KTTraceBandStore(const KTTraceBandStore&) = delete;
    KTTraceBandStore& operator=(const KTTraceBandStore&) = delete;

private:
    friend class KTTraceBands;
    std::vector<KTTraceRow> m_rows;
    std::vector<KTTraceBands::Band> m_bands;
    std::vector<KTScanCursor> m_chain;
    std::vector<int32_t> m_chainMarks;
    std::vector<KTPolygon*> m_visible;
    KTTraceWorkerPool m_pool;
};
