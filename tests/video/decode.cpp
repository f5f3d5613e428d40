/*
 * Reads a media file back through FFmpeg: one path counts a video's frames and hands chosen ones
 * over as RGB, the other gathers the left channel of its sound. Both open the best stream of their
 * kind, then let a shared packet loop feed the decoder and call a lambda that empties it after
 * each packet. One ok flag runs through all of this: a failed open makes the loop do nothing, and
 * a refused packet or unknown sample format stops it. Cleanup then runs the same way on success or
 * failure.
 */
#include "decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// The file's stream of that kind (the picture's beside the soundtrack's)
// with its decoder open; false when there is none or it does not open.
bool open_stream(const std::string &path, AVMediaType type, AVFormatContext **format, int *index,
                 AVCodecContext **codec) {
    // A failed open leaves *format null, which is how the callers tell that there is nothing to
    // release. After any later failure the format is still open and the caller must close it.
    if (avformat_open_input(format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(*format, nullptr) >= 0;
    *index = ok ? av_find_best_stream(*format, type, -1, -1, nullptr, 0) : -1;
    AVStream *stream = *index >= 0 ? (*format)->streams[*index] : nullptr;
    const AVCodec *decoder = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    // A thread_count of 0 lets FFmpeg choose the number of threads; it has to be set before
    // avcodec_open2.
    if (*codec) {
        (*codec)->thread_count = 0;
        (*codec)->pkt_timebase = stream->time_base;   // so that a lead-in dropped moves the times too
    }
    return *codec && avcodec_parameters_to_context(*codec, stream->codecpar) >= 0 &&
           avcodec_open2(*codec, decoder, nullptr) >= 0;
}

// The stream's packets through its decoder, and at their end the flush;
// take receives what it decoded after each. Stops where a packet is refused
// or take clears *ok.
template <typename Take>
void send_packets(AVFormatContext *format, int index, AVCodecContext *codec, AVPacket *packet, bool *ok, Take take) {
    while (*ok && av_read_frame(format, packet) >= 0) {
        // Packets of other streams are skipped. Since take empties the decoder after every packet,
        // the next send finds room.
        if (packet->stream_index == index)
            *ok = avcodec_send_packet(codec, packet) >= 0;
        // av_read_frame hands over a new reference each time, so it is dropped even for skipped
        // packets.
        av_packet_unref(packet);
        take();
    }
    if (*ok) {
        // A null packet starts draining: frames the decoder still holds for reordering or
        // threading come out now, and without it the last ones would be missing.
        avcodec_send_packet(codec, nullptr);
        take();
    }
}

}  // namespace

// Counts on from the values in out, so pass a fresh Stream. With a visit, every must not be 0.
bool decode(const std::string &path, Stream *out, const Visit &visit, long every) {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    int index = -1;
    bool ok = open_stream(path, AVMEDIA_TYPE_VIDEO, &format, &index, &codec);
    if (!format)
        return false;
    AVStream *stream = index >= 0 ? format->streams[index] : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    std::vector<byte> rgb;
    if (ok) {
        out->width = codec->width;
        out->height = codec->height;
        out->rate = stream->avg_frame_rate;
        // The container's, as a player takes it (WebM's is its display size).
        out->aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
        if (out->aspect.num == 0)
            out->aspect = AVRational{1, 1};  // not stored: square
    }
    auto take_frames = [&]() {
        while (avcodec_receive_frame(codec, frame) == 0) {
            // Timestamps count time_base units: 9988 at 1/1000 is 9.988 s.
            out->last_seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
            // Tested before the count goes up, so the index starts at 0: with every = 7, frames 0,
            // 7, 14 are converted.
            if (visit && out->frames % every == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_RGB24,
                                           SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                           nullptr);
                // Limited-range BT.709 in, full-range RGB out; swscale would otherwise assume
                // BT.601 and shift the colours. 1 << 16 is 1.0 in fixed point, leaving contrast
                // and saturation unchanged.
                if (frame->format == AV_PIX_FMT_YUV420P)
                    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0,
                                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
                rgb.assign(static_cast<size_t>(frame->width) * frame->height * 3, 0);
                uint8_t *planes[1] = {rgb.data()};
                int strides[1] = {frame->width * 3};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                // The buffer is reused for the next visited frame, so a visitor that keeps the
                // pixels must copy them.
                visit(out->frames, rgb);
            }
            ++out->frames;
        }
    };
    send_packets(format, index, codec, packet, &ok, take_frames);
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

bool decode_audio(const std::string &path, Sound *out) {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    int index = -1;
    bool ok = open_stream(path, AVMEDIA_TYPE_AUDIO, &format, &index, &codec);
    if (!format)
        return false;
    AVStream *stream = index >= 0 ? format->streams[index] : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (ok) {
        out->codec = codec->codec->name;
        out->rate = codec->sample_rate;
        out->channels = codec->ch_layout.nb_channels;
    }
    // Left channel alone, as floats from -1 to 1, whatever the decoder's format.
    auto take_frames = [&]() {
        while (avcodec_receive_frame(codec, frame) == 0) {
            // Only the first frame with samples sets the start time, as left is empty only until
            // then.
            if (out->left.empty() && frame->pts != AV_NOPTS_VALUE)
                out->first_seconds = static_cast<double>(frame->pts) * av_q2d(stream->time_base);
            for (int i = 0; i < frame->nb_samples; ++i) {
                // Planar formats keep the left channel alone in data[0]; packed ones interleave,
                // so in stereo it is at 0, 2, 4.
                const int step = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))
                                     ? 1 : out->channels;
                const uint8_t *at = frame->data[0];
                switch (frame->format) {
                // Full scale maps to 1: -32768 gives -1.0 and 16384 gives 0.5.
                case AV_SAMPLE_FMT_S16:
                case AV_SAMPLE_FMT_S16P: out->left.push_back(reinterpret_cast<const int16_t *>(at)[i * step] / 32768.0f); break;
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P: out->left.push_back(static_cast<float>(reinterpret_cast<const int32_t *>(at)[i * step] / 2147483648.0)); break;
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP: out->left.push_back(reinterpret_cast<const float *>(at)[i * step]); break;
                // Clearing ok here ends the packet loop too, and decode_audio returns false.
                default: ok = false; return;
                }
            }
        }
    };
    send_packets(format, index, codec, packet, &ok, take_frames);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}
