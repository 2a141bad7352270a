/*
 * Loads, replaces and frees the settings-text model. The constructor reads the file at the owner's
 * text path into pMidiText, ReplaceMidiText swaps the text, and FreeLists frees every parsed list.
 * The destructor asks the save question only when the model is marked modified, and calls the
 * owner's WriteMidiText stage before freeing the lists.
 */
#include "miditext.h"

#include "common/filehelp.h"
#include "engine/svx.h"
#include "platform/cp932.h"

// テキストファイルを保存しますか？
const char* const kAskSaveText =
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82"
    "\xB7\x82\xA9\x81\x48";

NMidiText::NMidiText(SVX_ENGN* engine) : owner(engine)
{
    // With no owner or an empty path the model stays without text.
    const std::string path = GetFileName();
    if (path.empty())
        return;
    size_t size = 0;
    // The buffer is copied with its byte count and then handed back through FreeBlock, so
    // pMidiText owns its own copy.
    if (char* buf = common::ReadWholeFile(path.c_str(), &size)) {
        pMidiText.assign(buf, size);
        hasText = true;
        common::FreeBlock(buf);
    }
}

NMidiText::~NMidiText()
{
    // The caption and the write stage both come from the owner, so without one nothing is asked.
    if (modified && owner) {
        const std::string caption = platform::Utf8ToCp932(GetFileName());
        if (nMessageBox(kAskSaveText, caption, 0) && owner->stages.WriteMidiText)
            owner->stages.WriteMidiText(this, 1);
    }
    FreeLists();
}

std::string NMidiText::GetFileName() const
{
    return owner ? owner->GetTextFileName() : std::string();
}

void NMidiText::ReplaceMidiText(const char* text)
{
    // The model's own buffer is already the text, so nothing changes.
    if (text && hasText && text == pMidiText.c_str())
        return;
    if (!text) {
        pMidiText.clear();
        hasText = false;
        return;
    }
    pMidiText.assign(text);
    hasText = true;
}

namespace {

template <class T>
void deleteChain(T*& head)
{
    // next is read before the delete, and head ends null, so the caller's list pointer is reset as
    // well.
    while (head) {
        T* next = head->next;
        delete head;
        head = next;
    }
}

} // namespace

void NMidiText::FreeLists()
{
    // The nodes hanging off each row are freed while the row chain is still intact, before pTTD
    // itself is freed.
    for (TextRow* r = pTTD; r; r = r->next) {
        deleteChain(r->markers);
        deleteChain(r->chords);
        deleteChain(r->lyrics);
    }
    deleteChain(pTTD);
    deleteChain(pTTT);
    deleteChain(pTTR);
    deleteChain(pTTK);
    deleteChain(pTTUA);
    // Part records go back to the owner's pool through nfree rather than delete.
    while (pTPP) {
        TextPart* next = pTPP->next;
        if (owner)
            nfree(owner, pTPP);
        pTPP = next;
    }
    deleteChain(pRepeat);
}
