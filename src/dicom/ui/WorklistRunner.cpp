/*
 * Starts each query on a worker thread and posts its result back to the UI thread. Start and
 * Cancel raise the generation number, so a result posted under an older one is dropped when it
 * arrives.
 */
#include "dicom/ui/WorklistRunner.h"

CWorklistRunner::~CWorklistRunner() {
    for (Worker& worker : m_workers) {
        worker.cancel->Cancel();
    }
    // Joined only after every token is cancelled, so the waits overlap instead of adding up.
    for (Worker& worker : m_workers) {
        worker.thread.join();
    }
}

void CWorklistRunner::Start(const WorklistRequest& request, Done done) {
    Cancel();
    Reap();
    const unsigned generation = ++m_nGeneration;
    m_bRunning = true;
    auto cancel = std::make_shared<CDicomCancel>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, request, cancel, finished, generation, done = std::move(done)] {
        WorklistResult result = CWorklistQuery::Run(request, *cancel);
        m_handOff.Post([this, result = std::move(result), generation, done] {
            if (generation != m_nGeneration) {
                return;
            }
            // Cleared before the callback, so `done` may call Start again.
            m_bRunning = false;
            done(result);
        });
        *finished = true;
    });
    m_workers.push_back({std::move(thread), cancel, finished});
}

void CWorklistRunner::Cancel() {
    ++m_nGeneration;
    m_bRunning = false;
    for (Worker& worker : m_workers) {
        worker.cancel->Cancel();
    }
}

void CWorklistRunner::Reap() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // Set as the worker's last step, so the join hardly waits.
        if (*it->finished) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}
