#include "lib/pdf/join.hpp"

// qpdf's own smart pointer is on its way out; only std::shared_ptr is used here
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <stdexcept>

namespace pdf {

std::string join(const std::vector<std::string>& parts) {
    if (parts.empty()) throw std::invalid_argument("no PDF to join");
    if (parts.size() == 1) return parts.front();
    try {
        // The parts are read in place and must outlive the writer, as their pages do.
        std::vector<std::unique_ptr<QPDF>> in;
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        for (const std::string& p : parts) {
            QPDF& q = *in.emplace_back(std::make_unique<QPDF>());
            q.setSuppressWarnings(true);
            q.processMemoryFile("teil", p.data(), p.size());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages())
                pages.addPage(page, false);
        }
        QPDFObjectHandle info = in.front()->getTrailer().getKey("/Info");
        if (info.isIndirect()) out.getTrailer().replaceKey("/Info", out.copyForeignObject(info));
        QPDFWriter w(out);
        w.setOutputMemory();
        // cairo has compressed the streams already; decoding them again would only cost
        w.setDecodeLevel(qpdf_dl_none);
        w.setMinimumPDFVersion(in.front()->getPDFVersion());
        w.write();
        const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("PDF parts could not be joined: ") + e.what());
    }
}

}  // namespace pdf
