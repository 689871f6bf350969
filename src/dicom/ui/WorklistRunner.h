#pragma once
// Runs worklist queries off the UI thread: each on a thread of its own with
// its own cancel token; the result of the latest one comes back to the UI
// thread through a hand-off, earlier (superseded or cancelled) ones are
// dropped. Created, used and destroyed on the UI thread; destruction cancels
// what still runs and waits for it (a TCP connect in progress at most
// CDicom::kConnectTimeoutSeconds).

#include "dicom/WorklistQuery.h"
#include "ui/UiHandOff.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CWorklistRunner {
public:
    using Done = std::function<void(const WorklistResult& result)>;

    CWorklistRunner() = default;
    ~CWorklistRunner();
    CWorklistRunner(const CWorklistRunner&) = delete;
    CWorklistRunner& operator=(const CWorklistRunner&) = delete;

    // Cancels the query still running, if any, and starts `request`; `done`
    // runs on the UI thread once it ends, unless it was cancelled first.
    void Start(const WorklistRequest& request, Done done);
    // Cancels the running query; its `done` never runs.
    void Cancel();
    bool Running() const { return m_bRunning; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<CDicomCancel> cancel;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void Reap();

    // Declared first: the workers that post to it are joined before it goes.
    CUiHandOff m_handOff;
    std::vector<Worker> m_workers;
    // Which query's result is awaited; a result of another is dropped.
    unsigned m_nGeneration = 0;
    bool m_bRunning = false;
};
