#include "features/webrtc/call_pipeline.h"

#include "features/webrtc/gst_webrtc_runtime.h"

using namespace Qt::StringLiterals;

CallPipeline::CallPipeline()
{
    const GstWebRtcApi &gst = GstWebRtcRuntime::api();
    GstElement *pipeline = gst.gst_pipeline_new("brevant-calls");
    if (!pipeline) throw GstRuntimeError(u"GStreamer could not make the call pipeline"_s);
    m_pipeline = static_cast<GstElement *>(gst.gst_object_ref_sink(pipeline));
    if (gst.gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst.gst_object_unref(m_pipeline);
        throw GstRuntimeError(u"GStreamer could not start the call pipeline"_s);
    }
}

CallPipeline::~CallPipeline()
{
    const GstWebRtcApi &gst = GstWebRtcRuntime::api();
    gst.gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst.gst_object_unref(m_pipeline);
}

int CallPipeline::elementCount() const
{
    const GstWebRtcApi &gst = GstWebRtcRuntime::api();
    int count = 0;
    GstIterator *elements = gst.gst_bin_iterate_recurse(reinterpret_cast<GstBin *>(m_pipeline));
    GValue item = G_VALUE_INIT;
    while (gst.gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        ++count;
        gst.g_value_unset(&item);
    }
    gst.gst_iterator_free(elements);
    return count;
}
