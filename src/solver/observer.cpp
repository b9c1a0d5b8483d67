/*
 * Formats lemmas as certificate text and passes the queue's answer back as the lemma's result.
 */
#include "solver/observer.h"

#include <charconv>

namespace parvel::solver {

void appendCertificateLine(std::string& out, std::span<const Lit> lits) {
    char buf[16];
    for (const Lit l : lits) {
        auto r = std::to_chars(buf, buf + sizeof buf, l.Int());
        out.append(buf, r.ptr);
        out += ' ';
    }
    out += '0';
}

bool CertificateQueue::lemma(std::span<const Lit> lits) {
    // The formatter only appends, so the previous lemma's text must go first.
    line_.clear();
    appendCertificateLine(line_, lits);
    return lines_.send(line_);
}

}  // namespace parvel::solver
