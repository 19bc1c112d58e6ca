// What buyers and sellers write, for the benchmarks that generate chats: the
// Chinese phrases their messages are made of.
#pragma once

namespace dunlin::bench {

inline const char* const chinesePhrases[] = {"你好",
                                             "请问这款还有货吗",
                                             "今天下单什么时候发货",
                                             "亲，有的哦",
                                             "麻烦帮我改一下地址",
                                             "好的，谢谢",
                                             "这个颜色偏深还是偏浅",
                                             "已经给您备注了",
                                             "质量很好，下次还来",
                                             "可以开发票吗",
                                             "尺码标准的，按平时的拍就行",
                                             "优惠券在店铺首页领取"};

}  // namespace dunlin::bench
