#include "filelist/DragDrop.h"

#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"

DragDrop::DragDrop (DragDropTableModel* tableModel)
    : juce::TableListBox ({}, nullptr),
      model (tableModel)
{
    model->onBatchEnded = [this] { forgetRefusedDrags(); };
}

void DragDrop::forgetRefusedDrags()
{
    if (auto* peer = getPeer())
    {
        juce::ComponentPeer::DragInfo nothing;
        peer->handleDragExit (nothing);
    }
}

DragDrop::~DragDrop()
{
    // The rows go while the model still exists; the model goes before the bases.
    model->onBatchEnded = nullptr;
    setModel (nullptr);
}

bool DragDrop::isInterestedInFileDrag (const juce::StringArray&)
{
    return ! model->isConverting;
}

void DragDrop::filesDropped (const juce::StringArray& files, int, int)
{
    // The framework asks isInterestedInFileDrag first; this holds for any other caller.
    if (model->isConverting)
        return;

    // Searched and queued on the queue's own thread: a folder of a whole
    // library would hold the window still for seconds.
    model->fileQueue->addFilesInBackground (files);
}
