// The video writer: palette pictures converted here (a 256-entry table per
// frame, whole-factor nearest neighbour), then FFmpeg's encoders and muxers.
#include "outputs/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/channel_layout.h>
}

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outputs/atomic_file.h"
#include "outputs/progress.h"
#include "outputs/webm_display.h"
#include "platform/machine.h"
#include "platform/sysexit.h"

namespace {

// One frame per retrace; never rounded to 70.
constexpr AVRational FRAME_RATE = {70086, 1000};
constexpr AVRational FRAME_TIME = {1000, 70086};

constexpr int AUDIO_RATE = 48000;
constexpr AVRational AUDIO_TIME = {1, AUDIO_RATE};

struct Container {
    const char *extension;   // matched in any letter case
    const char *muxer;
    const char *codec;
    const char *audio_codec;  // the soundtrack's: lossless beside a lossless picture
    AVPixelFormat format;
    const char *options;  // the encoder's own options, key=value:key=value
    int threads;          // the encoder's threads, 0 for as many as the machine has
};

// H.264 in RGB at quantiser 0 is lossless, so the archive decodes to the
// recorded pixels; at the fastest presets both H.264 files are written in
// under a quarter of the show's length, where FFV1 at 1600 x 1200 needed
// more than half of it. The RGB goes in as H.264 carries it, three planes
// G, B and R marked as RGB (decoders give GBRP): libx264rgb would take
// packed pixels and unpack each frame on the thread that sets the pace.
// Every option must be taken by its encoder (checked when opening). VP9
// codes the same frames whatever its thread count, and past 4 threads they
// only wait on each other: 15 on 15 cores took 1.4 times the CPU of 4 for
// no less wall time (bench/video).
const Container CONTAINERS[] = {
    {".mkv", "matroska", "libx264", "flac", AV_PIX_FMT_YUV444P, "preset=ultrafast:qp=0", 0},
    {".mp4", "mp4", "libx264", "aac", AV_PIX_FMT_YUV420P, "preset=ultrafast:crf=12", 0},
    {".webm", "webm", "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P, "deadline=realtime:cpu-used=8:row-mt=1:crf=16:b=0",
     4},
};

struct Writer {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    RetraceFileRequest asked;
    const Container *container = nullptr;
    int scale_x = 1, scale_y = 1;
    bool failed = false;
    AtomicFile file;        // a new file renamed to the path when whole
    long written = 0;
    // The picture now in the frame: an unchanged retrace sends it again.
    bool have_picture = false;
    std::array<byte, SCREEN_PIXELS> pixels{};
    std::array<byte, 768> dac{};
    // Source columns under each chroma sample's two luma columns.
    std::vector<int> chroma_left, chroma_right;
    // The soundtrack, when the request brings one: the retraces' frames
    // gather here until they fill one of the encoder's frames.
    AVCodecContext *audio = nullptr;
    AVStream *audio_stream = nullptr;
    AVFrame *audio_frame = nullptr;
    std::vector<std::int16_t> gathered;   // interleaved, sized once
    int gathered_frames = 0;
    long long audio_sent = 0;             // sample frames given to the encoder
};

Writer writer;

std::string reason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(error, text, sizeof text);
    return text;
}

const Container *container_of(const std::string &path) {
    for (const Container &c : CONTAINERS) {
        size_t n = std::strlen(c.extension);
        if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, c.extension) == 0)
            return &c;
    }
    return nullptr;
}

// BT.709, studio range, as the stream is tagged.
struct Yuv {
    byte y, u, v;
};
Yuv yuv_of(byte r8, byte g8, byte b8) {
    const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    auto clamp = [](double x) { return static_cast<byte>(std::clamp(std::lround(x), 0L, 255L)); };
    return {clamp(16 + 219 * y), clamp(128 + 224 * (b - y) / 1.8556), clamp(128 + 224 * (r - y) / 1.5748)};
}

// Source rows to convert: all when the colours changed, else those that
// differ from the picture already in the frame.
void mark_changed_rows(const byte *pixels, bool colours_changed, std::array<bool, SCREEN_HEIGHT> *changed) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        (*changed)[y] = colours_changed || std::memcmp(pixels + y * SCREEN_WIDTH,
                                                       writer.pixels.data() + y * SCREEN_WIDTH, SCREEN_WIDTH) != 0;
}

// One source row through a table, each value repeated scale_x times, into
// scale_y rows of a plane.
template <typename T>
void fill_row(byte *plane, int linesize, int y, const byte *pixels, const T *lut) {
    byte *first = plane + static_cast<ptrdiff_t>(y) * writer.scale_y * linesize;
    T *out = reinterpret_cast<T *>(first);
    const int sx = writer.scale_x;
    for (const byte *p = pixels + y * SCREEN_WIDTH, *end = p + SCREEN_WIDTH; p < end; ++p) {
        const T value = lut[*p];
        for (int i = 0; i < sx; ++i)
            *out++ = value;
    }
    const size_t bytes = static_cast<size_t>(SCREEN_WIDTH) * sx * sizeof(T);
    for (int j = 1; j < writer.scale_y; ++j)
        std::memcpy(first + static_cast<ptrdiff_t>(j) * linesize, first, bytes);
}

// The planes in H.264's order for RGB: G, B, R.
void fill_rgb(const byte *pixels, const byte *dac, const std::array<bool, SCREEN_HEIGHT> &changed) {
    std::array<byte, 256> g, b, r;
    for (int i = 0; i < 256; ++i) {
        r[i] = widen_dac(dac[3 * i]);
        g[i] = widen_dac(dac[3 * i + 1]);
        b[i] = widen_dac(dac[3 * i + 2]);
    }
    AVFrame *f = writer.frame;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        if (changed[y]) {
            fill_row(f->data[0], f->linesize[0], y, pixels, g.data());
            fill_row(f->data[1], f->linesize[1], y, pixels, b.data());
            fill_row(f->data[2], f->linesize[2], y, pixels, r.data());
        }
}

// Chroma averages the source pixels under its 2 x 2 luma samples; with an
// even vertical factor both rows come from one source row.
void fill_yuv(const byte *pixels, const byte *dac, const std::array<bool, SCREEN_HEIGHT> &changed) {
    std::array<byte, 256> ly, lu, lv;
    for (int i = 0; i < 256; ++i) {
        Yuv c = yuv_of(widen_dac(dac[3 * i]), widen_dac(dac[3 * i + 1]), widen_dac(dac[3 * i + 2]));
        ly[i] = c.y;
        lu[i] = c.u;
        lv[i] = c.v;
    }
    AVFrame *f = writer.frame;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        if (changed[y])
            fill_row(f->data[0], f->linesize[0], y, pixels, ly.data());
    const int chroma_width = f->width / 2, chroma_height = f->height / 2;
    int above = -1, below = -1;
    std::array<int, SCREEN_WIDTH> ua, va;  // the sums of the two source rows' chroma
    for (int r = 0; r < chroma_height; ++r) {
        const int top = 2 * r / writer.scale_y, bottom = (2 * r + 1) / writer.scale_y;
        if (!changed[top] && !changed[bottom])
            continue;
        byte *u = f->data[1] + static_cast<ptrdiff_t>(r) * f->linesize[1];
        byte *v = f->data[2] + static_cast<ptrdiff_t>(r) * f->linesize[2];
        if (top == above && bottom == below) {
            std::memcpy(u, u - f->linesize[1], chroma_width);
            std::memcpy(v, v - f->linesize[2], chroma_width);
            continue;
        }
        above = top;
        below = bottom;
        const byte *a = pixels + top * SCREEN_WIDTH, *b = pixels + bottom * SCREEN_WIDTH;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            ua[x] = lu[a[x]] + lu[b[x]];
            va[x] = lv[a[x]] + lv[b[x]];
        }
        for (int c = 0; c < chroma_width; ++c) {
            const int left = writer.chroma_left[c], right = writer.chroma_right[c];
            u[c] = static_cast<byte>((ua[left] + ua[right] + 2) >> 2);
            v[c] = static_cast<byte>((va[left] + va[right] + 2) >> 2);
        }
    }
}

// Hands an encoder's packets to the muxer; false with the error in *status.
bool drain(AVCodecContext *codec, AVStream *stream, int *status) {
    for (;;) {
        int got = avcodec_receive_packet(codec, writer.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0) {
            *status = got;
            return false;
        }
        av_packet_rescale_ts(writer.packet, codec->time_base, stream->time_base);
        writer.packet->stream_index = stream->index;
        int put = av_interleaved_write_frame(writer.format, writer.packet);
        if (put >= 0 && writer.format->pb->error < 0)
            put = writer.format->pb->error;
        if (put < 0) {
            *status = put;
            return false;
        }
    }
}

// Everything FFmpeg holds goes; the file stays unless remove is set.
void release(bool remove) {
    if (writer.format && writer.format->pb)
        avio_closep(&writer.format->pb);
    avformat_free_context(writer.format);
    avcodec_free_context(&writer.codec);
    avcodec_free_context(&writer.audio);
    av_frame_free(&writer.frame);
    av_frame_free(&writer.audio_frame);
    av_packet_free(&writer.packet);
    writer.format = nullptr;
    writer.stream = nullptr;
    writer.audio_stream = nullptr;
    if (remove)
        atomic_file_abandon(&writer.file);
}

[[noreturn]] void fail_writing(int status) {
    writer.failed = true;
    progress_end();
    std::fprintf(stderr, "kalvora: cannot write the video %s: %s\n", writer.asked.path.c_str(), reason(status).c_str());
    sys_exit(1);
}

bool open_failed(const std::string &what, std::string *error) {
    *error = "cannot create the video " + writer.asked.path + ": " + what;
    release(true);
    return false;
}

// A WebM's display size exactly 4:3 where the muxer rounded its width (see
// webm_display.h). Only a file of our own can be mended; should the header
// not be as expected, the shape stays within a pixel of 4:3.
void display_webm_exactly_4_3() {
    if (std::strcmp(writer.container->muxer, "webm") != 0 || !atomic_file_renames(writer.file))
        return;
    const AVRational aspect = writer.codec->sample_aspect_ratio;
    const long width = writer.asked.width, height = writer.asked.height;
    const long written_width = av_rescale(width, aspect.num, aspect.den);
    if (written_width * 3 == height * 4)
        return;
    const long third = std::lround(static_cast<double>(height) / 3);
    webm_set_display_size(writer.file.writing, written_width, height, 4 * third, 3 * third);
}

// The soundtrack's stream: 48 kHz stereo, in the sample format the encoder
// takes first (FLAC and Opus 16-bit, AAC planar floats). "" or the reason.
std::string open_audio() {
    const AVCodec *encoder = avcodec_find_encoder_by_name(writer.container->audio_codec);
    if (!encoder)
        return std::string("this system's FFmpeg has no encoder ") + writer.container->audio_codec;
    writer.audio_stream = avformat_new_stream(writer.format, nullptr);
    writer.audio = avcodec_alloc_context3(encoder);
    writer.audio_frame = av_frame_alloc();
    if (!writer.audio_stream || !writer.audio || !writer.audio_frame)
        return "out of memory";
    AVCodecContext *a = writer.audio;
    a->sample_rate = AUDIO_RATE;
    a->time_base = AUDIO_TIME;
    a->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&a->ch_layout, 2);
    if (std::strcmp(writer.container->audio_codec, "flac") != 0)
        a->bit_rate = 192000;
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(a, encoder, nullptr);
    if (status >= 0)
        status = avcodec_parameters_from_context(writer.audio_stream->codecpar, a);
    if (status < 0)
        return reason(status);
    writer.audio_stream->time_base = AUDIO_TIME;
    AVFrame *f = writer.audio_frame;
    f->format = a->sample_fmt;
    f->sample_rate = AUDIO_RATE;
    f->nb_samples = a->frame_size > 0 ? a->frame_size : 4096;
    av_channel_layout_copy(&f->ch_layout, &a->ch_layout);
    if ((status = av_frame_get_buffer(f, 0)) < 0)
        return reason(status);
    writer.gathered.assign(2 * static_cast<size_t>(f->nb_samples), 0);
    writer.gathered_frames = 0;
    return "";
}

// The gathered frames as one of the encoder's (the last may be shorter).
void send_audio() {
    AVFrame *f = writer.audio_frame;
    int status = av_frame_make_writable(f);
    if (status < 0)
        fail_writing(status);
    const int n = writer.gathered_frames;
    const std::int16_t *in = writer.gathered.data();
    f->nb_samples = n;
    if (f->format == AV_SAMPLE_FMT_FLTP) {
        auto *left = reinterpret_cast<float *>(f->data[0]), *right = reinterpret_cast<float *>(f->data[1]);
        for (int i = 0; i < n; ++i) {
            left[i] = static_cast<float>(in[2 * i]) / 32768.0f;
            right[i] = static_cast<float>(in[2 * i + 1]) / 32768.0f;
        }
    } else if (f->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(f->data[0], in, sizeof(std::int16_t) * 2 * static_cast<size_t>(n));
    } else {   // FLAC's 32-bit, the samples in its upper bits
        auto *out = reinterpret_cast<std::int32_t *>(f->data[0]);
        for (int i = 0; i < 2 * n; ++i)
            out[i] = static_cast<std::int32_t>(in[i]) * 65536;
    }
    // WebM cannot start below 0: the encoder's lead-in (Opus's pre-skip),
    // timed before the first sample, would shift the picture by as much.
    // Timed from 0 instead, the first sample after it plays with frame 0.
    const bool lead_in_first = std::strcmp(writer.container->muxer, "webm") == 0;
    f->pts = writer.audio_sent + (lead_in_first ? writer.audio->initial_padding : 0);
    writer.audio_sent += n;
    writer.gathered_frames = 0;
    status = avcodec_send_frame(writer.audio, f);
    if (status < 0 || !drain(writer.audio, writer.audio_stream, &status))
        fail_writing(status);
}

void write_audio(long retrace) {
    const std::int16_t *frames;
    const int count = writer.asked.audio(retrace, &frames);
    const int room = static_cast<int>(writer.gathered.size() / 2);
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, room - writer.gathered_frames);
        std::memcpy(writer.gathered.data() + 2 * writer.gathered_frames, frames + 2 * done,
                    sizeof(std::int16_t) * 2 * static_cast<size_t>(n));
        writer.gathered_frames += n;
        done += n;
        if (writer.gathered_frames == room)
            send_audio();
    }
}

// FFmpeg's own lines are for its developers, and name its inner parts: the
// program says in its own words what failed, from the status it is given.
void no_log(void *, int, const char *, va_list) {}

}  // namespace

bool video_open(const RetraceFileRequest &asked, std::string *error) {
    writer = Writer{};
    writer.asked = asked;
    writer.container = container_of(asked.path);
    if (!writer.container)
        return open_failed("the name ends in none of .mkv, .mp4, .webm", error);
    if (asked.width % SCREEN_WIDTH || asked.height % SCREEN_HEIGHT || asked.width <= 0 || asked.height <= 0)
        return open_failed("the size is no whole multiple of 320x200", error);
    writer.scale_x = asked.width / SCREEN_WIDTH;
    writer.scale_y = asked.height / SCREEN_HEIGHT;
    av_log_set_callback(no_log);

    const AVCodec *encoder = avcodec_find_encoder_by_name(writer.container->codec);
    if (!encoder)
        return open_failed(std::string("this system's FFmpeg has no encoder ") + writer.container->codec, error);
    std::string why;
    if (!atomic_file_begin(asked.path, &writer.file, &why))
        return open_failed(why, error);
    struct stat st;
    if (std::strcmp(writer.container->muxer, "mp4") == 0 && stat(writer.file.writing.c_str(), &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return open_failed("an .mp4 is finished by going back into it, so it cannot go into a pipe "
                           "(.mkv and .webm can)",
                           error);
    // The muxer is named here, as the new name does not end in its extension.
    int status = avformat_alloc_output_context2(&writer.format, nullptr, writer.container->muxer,
                                                writer.file.writing.c_str());
    if (status < 0)
        return open_failed(reason(status), error);
    writer.stream = avformat_new_stream(writer.format, nullptr);
    writer.codec = avcodec_alloc_context3(encoder);
    writer.frame = av_frame_alloc();
    writer.packet = av_packet_alloc();
    if (!writer.stream || !writer.codec || !writer.frame || !writer.packet)
        return open_failed("out of memory", error);

    AVCodecContext *c = writer.codec;
    c->width = asked.width;
    c->height = asked.height;
    c->pix_fmt = writer.container->format;
    c->time_base = FRAME_TIME;
    c->framerate = FRAME_RATE;
    c->thread_count = writer.container->threads;
    // A 320 x 200 pixel is 1.2 times as tall as it is wide: the picture is 4:3.
    av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den, 4L * asked.height, 3L * asked.width, 1 << 16);
    c->gop_size = 700;  // a key frame every ten seconds keeps seeking cheap
    if (c->pix_fmt == AV_PIX_FMT_YUV420P) {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
    } else {
        c->colorspace = AVCOL_SPC_RGB;
        c->color_range = AVCOL_RANGE_JPEG;
    }
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary *options = nullptr;
    av_dict_parse_string(&options, writer.container->options, "=", ":", 0);
    status = avcodec_open2(c, encoder, &options);
    const bool all_taken = av_dict_count(options) == 0;
    av_dict_free(&options);
    if (status < 0)
        return open_failed(reason(status), error);
    if (!all_taken)
        return open_failed(std::string("the encoder ") + writer.container->codec + " refused an option", error);
    status = avcodec_parameters_from_context(writer.stream->codecpar, c);
    if (status < 0)
        return open_failed(reason(status), error);
    writer.stream->time_base = FRAME_TIME;
    writer.stream->avg_frame_rate = FRAME_RATE;
    writer.stream->r_frame_rate = FRAME_RATE;
    writer.stream->sample_aspect_ratio = c->sample_aspect_ratio;
    if (asked.audio)
        if (const std::string why_not = open_audio(); !why_not.empty())
            return open_failed(why_not, error);

    writer.frame->format = c->pix_fmt;
    writer.frame->width = c->width;
    writer.frame->height = c->height;
    writer.frame->sample_aspect_ratio = c->sample_aspect_ratio;
    status = av_frame_get_buffer(writer.frame, 0);
    if (status < 0)
        return open_failed(reason(status), error);
    for (int x = 0; x < asked.width / 2; ++x) {
        writer.chroma_left.push_back(2 * x / writer.scale_x);
        writer.chroma_right.push_back((2 * x + 1) / writer.scale_x);
    }

    status = avio_open(&writer.format->pb, writer.file.writing.c_str(), AVIO_FLAG_WRITE);
    if (status < 0)
        return open_failed(reason(status), error);
    // The mp4's index goes before the frames once they are all written, so
    // that a page plays the file while it downloads.
    AVDictionary *muxing = nullptr;
    if (std::strcmp(writer.container->muxer, "mp4") == 0)
        av_dict_set(&muxing, "movflags", "+faststart", 0);
    status = avformat_write_header(writer.format, &muxing);
    av_dict_free(&muxing);
    if (status >= 0 && writer.format->pb->error < 0)
        status = writer.format->pb->error;
    if (status < 0)
        return open_failed(reason(status), error);
    return true;
}

void video_retrace(long retrace, const byte *pixels, const byte *dac, void *) {
    if (!writer.format || writer.failed || !retrace_asked(writer.asked, retrace))
        return;
    const byte *colours = dac;
    const bool colours_changed = !writer.have_picture || std::memcmp(colours, writer.dac.data(), 768) != 0;
    if (colours_changed || std::memcmp(pixels, writer.pixels.data(), SCREEN_PIXELS) != 0) {
        // Unchanged rows keep what they hold: a copy made here copies them too.
        int status = av_frame_make_writable(writer.frame);
        if (status < 0)
            fail_writing(status);
        std::array<bool, SCREEN_HEIGHT> changed;
        mark_changed_rows(pixels, colours_changed, &changed);
        if (writer.container->format == AV_PIX_FMT_YUV420P)
            fill_yuv(pixels, colours, changed);
        else
            fill_rgb(pixels, colours, changed);
        std::memcpy(writer.pixels.data(), pixels, SCREEN_PIXELS);
        std::memcpy(writer.dac.data(), colours, 768);
        writer.have_picture = true;
    }
    writer.frame->pts = writer.written;
    int status = avcodec_send_frame(writer.codec, writer.frame);
    if (status < 0 || !drain(writer.codec, writer.stream, &status))
        fail_writing(status);
    if (writer.audio)
        write_audio(retrace);
    ++writer.written;
    progress_step(writer.written);
}

void video_finish() {
    if (!writer.format)
        return;
    progress_end();
    if (writer.failed) {
        release(true);
        return;
    }
    if (writer.written == 0) {
        std::fprintf(stderr, "kalvora: no retrace of the range was shown; the video %s was not kept\n",
                     writer.asked.path.c_str());
        release(true);
        return;
    }
    // A show cut short by an error is not the show: what it wrote goes, as
    // a failed write's does. One the user stopped (a signal) is kept.
    if (sys_exit_is_error(sys_exit_status())) {
        std::fprintf(stderr, "kalvora: the show ended with an error; the video %s was not kept\n",
                     writer.asked.path.c_str());
        release(true);
        return;
    }
    if (writer.audio && writer.gathered_frames > 0)
        send_audio();
    int status = avcodec_send_frame(writer.codec, nullptr);
    if (status >= 0 && drain(writer.codec, writer.stream, &status) && writer.audio &&
        (status = avcodec_send_frame(writer.audio, nullptr)) >= 0)
        drain(writer.audio, writer.audio_stream, &status);
    if (status >= 0) {
        status = av_write_trailer(writer.format);
        if (status >= 0 && writer.format->pb->error < 0)
            status = writer.format->pb->error;
        if (status >= 0)
            status = avio_closep(&writer.format->pb);
        if (status >= 0)
            display_webm_exactly_4_3();
    }
    std::string why = status < 0 ? reason(status) : "";
    release(status < 0);
    if (status < 0 || !atomic_file_commit(&writer.file, &why)) {
        std::fprintf(stderr, "kalvora: cannot write the video %s: %s\n", writer.asked.path.c_str(), why.c_str());
        sys_exit(1);  // from an exit routine: the others still run, then status 1
    }
    progress_written(writer.asked.path, writer.written);
}
