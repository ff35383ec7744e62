/*
 * Turns pictures and mono samples into packets of two codecs and muxes them into one file. Open
 * builds the muxer, both encoders, the file and the reusable frames inside one State, whose
 * destructor releases whatever exists when a step fails. After that, a picture goes through
 * PrepareSlot, the caller's writing and EncodeSlot, while AddAudio cuts its samples into
 * codec-sized frames. Both paths end in State::Encode, which shares one packet and one muxer.
 * Finish comes last: it drains both codecs, then writes the trailer and closes the file.
 */
#include "host/video/video_encoder.h"

#include <cctype>

#include "host/console/output_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <vector>

namespace host::video {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Without regard to case: "x.MKV" is a Matroska file as much as "x.mkv".
bool EndsWith(const std::string& s, const std::string& tail) {
  // A name shorter than the tail must leave here, or the unsigned subtraction below would wrap.
  // Only `s` is lowered, so `tail` has to be given in lower case: for "x.MKV" and ".mkv" the
  // comparison starts at index 5 - 4 = 1.
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
      return false;
  return true;
}

}  // namespace

// Names `path` even when the bytes go to `file_path`, so messages speak of the file that was asked
// for.
problem::Problem OutputProblem(const EncoderSettings& settings, std::string text) {
  return {.file = console::OutputName(settings.path),
          .text = std::move(text),
          .kind = problem::Kind::kUnreadable};
}

// Owns the FFmpeg objects, apart from the two streams, which belong to `format` and go with it.
// Pointers start null so that a half-built State can be destroyed.
struct VideoEncoder::State {
  EncoderSettings settings;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  std::vector<AVFrame*> pictures;  // the slots
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  // Samples not yet sent, fewer than one codec frame between successful AddAudio calls.
  std::vector<int16_t> pending_audio;
  // Also the timestamp of the next sound frame, as the audio time base is one sample.
  int64_t audio_samples_sent = 0;
  bool header_written = false;
  bool finished = false;

  ~State() {
    // A file given up after its header still gets a trailer. This must come first, while the muxer
    // and its output are open; pictures still inside the codecs are not drained here.
    if (header_written && !finished) av_write_trailer(format);
    for (AVFrame*& picture : pictures) av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      // Freeing the format context does not close its output, so that is done before.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends a frame (null: the end) and writes every packet that comes out.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, problem::Problem& problem) {
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0) {
      problem = OutputProblem(settings, "encoding failed: " + AvError(ret));
      return false;
    }
    for (;;) {
      ret = avcodec_receive_packet(codec, packet);
      // Both are normal ends: the codec wants more input, or, after a null frame, has handed out
      // its last packet. Draining this far each time leaves the codec ready for the next frame.
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) {
        problem = OutputProblem(settings, "encoding failed: " + AvError(ret));
        return false;
      }
      // The muxer may have chosen its own stream time base when the header was written. Matroska
      // counts milliseconds, so frame 1 at 1796/125875 s becomes 14.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, so it can be reused without an
      // unref. Packets may be held back to put the two streams in time order.
      ret = av_interleaved_write_frame(format, packet);
      if (ret < 0) {
        problem = OutputProblem(settings, "cannot write: " + AvError(ret));
        return false;
      }
    }
  }

  bool SendAudioFrame(size_t count, problem::Problem& problem) {
    // The codec may still refer to the last frame's buffer; writing into it would change sound
    // already sent.
    if (av_frame_make_writable(sound) < 0) return false;
    sound->nb_samples = static_cast<int>(count);
    // The float format is planar, but with one channel plane 0 holds everything. Dividing by 32768
    // maps -32768 to -1.0 and 16384 to 0.5.
    if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP) {
      auto* out = reinterpret_cast<float*>(sound->data[0]);
      for (size_t i = 0; i < count; ++i) out[i] = pending_audio[i] / 32768.0f;
    } else {
      std::copy_n(pending_audio.begin(), count, reinterpret_cast<int16_t*>(sound->data[0]));
    }
    sound->pts = audio_samples_sent;
    audio_samples_sent += static_cast<int64_t>(count);
    pending_audio.erase(pending_audio.begin(),
                        pending_audio.begin() + static_cast<ptrdiff_t>(count));
    return Encode(audio, audio_stream, sound, problem);
  }
};

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoEncoder::~VideoEncoder() = default;

// The order matters: codecs are opened before their parameters are copied to the streams, both
// streams exist before the header, and the sound frame is sized from the opened codec. The output
// is opened only after both codecs, so a missing encoder leaves an existing file untouched.
std::unique_ptr<VideoEncoder> VideoEncoder::Open(const EncoderSettings& settings,
                                                 problem::Problem& problem) {
  // The libraries' own chatter (x264's statistics) would bury the recorder's summary.
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  s->settings = settings;
  // Judged by `path`, so a temporary `file_path` may end in anything.
  const bool mp4 = EndsWith(settings.path, ".mp4");
  if (!mp4 && !EndsWith(settings.path, ".mkv")) {
    problem = OutputProblem(settings, "the video file must end in .mkv or .mp4");
    return nullptr;
  }
  // 4:2:0 halves both directions; the rule is applied to the lossless formats too.
  if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2) {
    problem = OutputProblem(settings, "the video size must be even in both directions");
    return nullptr;
  }
  int ret = avformat_alloc_output_context2(&s->format, nullptr, mp4 ? "mp4" : "matroska",
                                           settings.path.c_str());
  if (ret < 0 || !s->format) {
    problem = OutputProblem(settings, AvError(ret));
    return nullptr;
  }

  // The picture. Lossless: FFV1 on RGB in Matroska; in MP4, which has no FFV1, x264's RGB
  // variant at quantiser 0. Otherwise H.264 in 4:2:0 for every player.
  const char* video_codec_name = settings.lossless ? (mp4 ? "libx264rgb" : "ffv1") : "libx264";
  const AVCodec* video_codec = avcodec_find_encoder_by_name(video_codec_name);
  // Any other H.264 encoder will do for the ordinary picture, but lossless depends on the one
  // named.
  if (!video_codec && !settings.lossless) video_codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!video_codec) {
    problem =
        OutputProblem(settings, std::string("no ") + video_codec_name + " encoder in this FFmpeg");
    return nullptr;
  }
  s->video = avcodec_alloc_context3(video_codec);
  s->video->width = settings.width;
  s->video->height = settings.height;
  // One tick is one frame period, so a frame's index serves as its timestamp. The rate is the
  // inverse: 125875 / 1796 = 70.086.
  s->video->time_base = {settings.frame_period_s.num, settings.frame_period_s.den};
  s->video->framerate = {settings.frame_period_s.den, settings.frame_period_s.num};
  s->video->sample_aspect_ratio = {1, 1};
  if (settings.lossless && !mp4) {
    s->video->pix_fmt = AV_PIX_FMT_0RGB32;
    av_opt_set_int(s->video->priv_data, "level", 3, 0);
  } else if (settings.lossless) {
    s->video->pix_fmt = AV_PIX_FMT_RGB24;
    av_opt_set(s->video->priv_data, "qp", "0", 0);
    av_opt_set(s->video->priv_data, "preset", "veryfast", 0);
  } else {
    s->video->pix_fmt = AV_PIX_FMT_YUV420P;
    const H264Settings& h264 = settings.h264;
    av_opt_set(s->video->priv_data, "preset", h264.preset.c_str(), 0);
    if (!h264.tune.empty()) av_opt_set(s->video->priv_data, "tune", h264.tune.c_str(), 0);
    av_opt_set_int(s->video->priv_data, "crf", h264.crf, 0);
    if (!h264.x264_params.empty()) {
      av_opt_set(s->video->priv_data, "x264-params", h264.x264_params.c_str(), 0);
    }
    s->video->thread_count = h264.threads;
    // These are labels and convert nothing: the planes written into the slots must already hold
    // limited-range BT.709.
    s->video->color_range = AVCOL_RANGE_MPEG;
    s->video->colorspace = AVCOL_SPC_BT709;
    s->video->color_primaries = AVCOL_PRI_BT709;
    s->video->color_trc = AVCOL_TRC_BT709;
    // Each chroma sample is the mean of its 2 x 2 pixels.
    s->video->chroma_sample_location = AVCHROMA_LOC_CENTER;
  }
  // Counts encoded frames, not time: 350 / 70.086 is 5.0 s, and longer where indices are skipped.
  s->video->gop_size = 350;  // a key frame every 5 s or so
  // These containers keep the codec's setup data in the file header, so the flag must be set
  // before the codec is opened.
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
    s->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ret = avcodec_open2(s->video, video_codec, nullptr);
  if (ret < 0) {
    problem = OutputProblem(settings, std::string("cannot open the ") + video_codec->name +
                                          " encoder: " + AvError(ret));
    return nullptr;
  }
  s->video_stream = avformat_new_stream(s->format, nullptr);
  s->video_stream->time_base = s->video->time_base;
  s->video_stream->avg_frame_rate = s->video->framerate;
  s->video_stream->r_frame_rate = s->video->framerate;
  avcodec_parameters_from_context(s->video_stream->codecpar, s->video);

  // The sound.
  const AVCodec* audio_codec =
      avcodec_find_encoder(settings.lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
  if (!audio_codec) {
    problem = OutputProblem(settings, "no audio encoder in this FFmpeg");
    return nullptr;
  }
  s->audio = avcodec_alloc_context3(audio_codec);
  s->audio->sample_rate = settings.audio_rate_hz;
  s->audio->time_base = {1, settings.audio_rate_hz};
  av_channel_layout_default(&s->audio->ch_layout, 1);
  // SendAudioFrame chooses its conversion by this format.
  s->audio->sample_fmt = settings.lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  if (!settings.lossless) s->audio->bit_rate = 160000;
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
    s->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ret = avcodec_open2(s->audio, audio_codec, nullptr);
  if (ret < 0) {
    problem = OutputProblem(settings, std::string("cannot open the ") + audio_codec->name +
                                          " encoder: " + AvError(ret));
    return nullptr;
  }
  s->audio_stream = avformat_new_stream(s->format, nullptr);
  s->audio_stream->time_base = s->audio->time_base;
  avcodec_parameters_from_context(s->audio_stream->codecpar, s->audio);
  // FLAC in MP4 is still marked experimental in this FFmpeg.
  s->format->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;

  const std::string& file = settings.file_path.empty() ? settings.path : settings.file_path;
  ret = avio_open(&s->format->pb, file.c_str(), AVIO_FLAG_WRITE);
  if (ret < 0) {
    problem = OutputProblem(settings, AvError(ret));
    return nullptr;
  }
  ret = avformat_write_header(s->format, nullptr);
  if (ret < 0) {
    problem = OutputProblem(settings, "cannot write the header: " + AvError(ret));
    return nullptr;
  }
  s->header_written = true;

  s->packet = av_packet_alloc();
  for (int i = 0; i < std::max(1, settings.picture_slots); ++i) {
    AVFrame* picture = av_frame_alloc();
    // Stored before the null check, so State owns it on every way out.
    s->pictures.push_back(picture);
    if (!picture) {
      problem = OutputProblem(settings, "out of memory");
      return nullptr;
    }
    picture->format = s->video->pix_fmt;
    picture->width = settings.width;
    picture->height = settings.height;
    // Rows may be padded for alignment, which is why PrepareSlot passes strides on.
    ret = av_frame_get_buffer(picture, 0);
    if (ret < 0) {
      problem = OutputProblem(settings, "cannot make the picture buffers: " + AvError(ret));
      return nullptr;
    }
  }
  s->sound = av_frame_alloc();
  s->sound->format = s->audio->sample_fmt;
  s->sound->sample_rate = settings.audio_rate_hz;
  av_channel_layout_default(&s->sound->ch_layout, 1);
  // This becomes the chunk size for AddAudio and the padding length in Finish; a codec reporting 0
  // takes any size.
  s->sound->nb_samples = s->audio->frame_size > 0 ? s->audio->frame_size : 4096;
  av_frame_get_buffer(s->sound, 0);
  return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(s)));
}

PixelLayout VideoEncoder::Layout() const {
  switch (state_->video->pix_fmt) {
    case AV_PIX_FMT_YUV420P:
      return PixelLayout::kYuv420;
    case AV_PIX_FMT_RGB24:
      return PixelLayout::kRgb;
    default:
      return PixelLayout::kBgrx;  // 0RGB32, which is B, G, R, X in memory on this machine
  }
}

int VideoEncoder::Slots() const {
  return static_cast<int>(state_->pictures.size());
}

// `slot` must lie in 0..Slots()-1. Call this before each rewrite of a slot, since the codec can
// keep a reference to its buffer after EncodeSlot. Packed formats fill only plane 0.
bool VideoEncoder::PrepareSlot(int slot, PicturePlanes& planes) {
  AVFrame* picture = state_->pictures[static_cast<size_t>(slot)];
  // A copy (keeping the picture) only if the codec still holds a reference to the buffer.
  if (av_frame_make_writable(picture) < 0) return false;
  for (int p = 0; p < 3; ++p) {
    planes.data[p] = picture->data[p];
    planes.stride[p] = picture->linesize[p];
  }
  return true;
}

// Indices must rise from call to call but may leave gaps: 4 followed by 7 keeps the first picture
// up for three periods.
bool VideoEncoder::EncodeSlot(int slot, int64_t index, problem::Problem& problem) {
  State& s = *state_;
  AVFrame* picture = s.pictures[static_cast<size_t>(slot)];
  picture->pts = index;
  return s.Encode(s.video, s.video_stream, picture, problem);
}

// Sends whole frames and keeps the rest: with frames of 1024, 1500 samples send one and leave 476
// for the next call or Finish.
bool VideoEncoder::AddAudio(std::span<const int16_t> samples, problem::Problem& problem) {
  State& s = *state_;
  s.pending_audio.insert(s.pending_audio.end(), samples.begin(), samples.end());
  const size_t frame = static_cast<size_t>(s.sound->nb_samples);
  while (s.pending_audio.size() >= frame) {
    if (!s.SendAudioFrame(frame, problem)) return false;
  }
  return true;
}

bool VideoEncoder::Finish(problem::Problem& problem) {
  State& s = *state_;
  if (!s.pending_audio.empty()) {
    // A codec that cannot take a short last frame gets it filled up with silence, 476 samples
    // becoming 1024.
    if (!(s.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      s.pending_audio.resize(static_cast<size_t>(s.sound->nb_samples), 0);
    }
    if (!s.SendAudioFrame(s.pending_audio.size(), problem)) return false;
  }
  // A null frame makes the codec release the pictures it held back; it accepts no more afterwards.
  if (!s.Encode(s.video, s.video_stream, nullptr, problem)) return false;
  if (!s.Encode(s.audio, s.audio_stream, nullptr, problem)) return false;
  // Set before the trailer is tried, so the destructor does not write a second one if this fails.
  s.finished = true;
  int ret = av_write_trailer(s.format);
  if (ret < 0) {
    problem = OutputProblem(s.settings, "cannot finish the file: " + AvError(ret));
    return false;
  }
  // Closing flushes the last buffered bytes, so a write error may show only here. It also nulls
  // `pb`, which the destructor checks.
  ret = avio_closep(&s.format->pb);
  if (ret < 0) {
    problem = OutputProblem(s.settings, AvError(ret));
    return false;
  }
  return true;
}

problem::Problem VideoEncoder::Refused(std::string text) const {
  return OutputProblem(state_->settings, std::move(text));
}

// The encoder actually opened, which may be the fallback rather than libx264.
std::string VideoEncoder::VideoCodecName() const {
  return state_->video->codec->name;
}

}  // namespace host::video
