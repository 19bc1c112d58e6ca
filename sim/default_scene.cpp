/*
 * Supplies a ready-made scene as parsed JSON: a session, two permissions, an idle time and two
 * applications with four windows between them. The text is embedded in the program, so getting it
 * needs no file at run time. The first call parses it and later calls hand back the same object.
 * It is the kind of document that Desktop::fromScene and the "load" control op pass to parseScene,
 * so a caller can start a desktop from it as it is, or copy it and change some entries first.
 */
#include "desktop.h"

namespace dunlin::sim {

// The same document as sim/scenes/default.json (a test keeps the two equal).
const nlohmann::json& defaultScene() {
  // The static local is set up on the first call, once even when several threads arrive together.
  // The parse throws if the text is not valid JSON, and the next call would then try again. The
  // raw string ends only at its own delimiter, so quotes and brackets inside need no escaping.
  // JSON has no comments or trailing commas, and the text has to stay UTF-8 or the parser rejects
  // it. Window ids 1 to 4 differ across both applications and must go on doing so, since a window
  // is looked up by id alone.
  static const nlohmann::json scene = nlohmann::json::parse(R"scene(
{
  "session": {
    "kCGSSessionOnConsoleKey": true,
    "kCGSSessionLoginDoneKey": true,
    "kCGSSessionUserNameKey": "seller"
  },
  "trust": {"accessibility": true, "screenCapture": true},
  "idleSeconds": 4.2,
  "apps": [
    {
      "bundleId": "com.taobao.Aliworkbench",
      "name": "千牛",
      "pid": 4242,
      "active": true,
      "bundleURL": "/Applications/AliWorkBench.app",
      "info": {"CFBundleShortVersionString": "9.85.01N", "CFBundleIdentifier": "com.taobao.Aliworkbench"},
      "windows": [
        {
          "kind": "reception",
          "id": 1,
          "title": "小鹿旗舰店:客服01-接待中心",
          "frame": [160, 80, 1200, 880],
          "main": true,
          "focused": true,
          "accounts": ["小鹿旗舰店:客服01"],
          "account": 0,
          "status": "在线",
          "selected": 0,
          "side": ["客户信息"],
          "conversations": [
            {
              "nick": "tb_小雨点", "unread": 0,
              "info": ["会员名: tb_小雨点", "会员等级: 超级会员", "最近订单: 2 笔，均已签收"],
              "messages": [
                {"from": "buyer", "time": "10:02", "text": "你好，这款连衣裙还有M码吗？"},
                {"from": "seller", "text": "亲，M码有货的哦，今天下单明天就能发货~"},
                {"from": "buyer", "picture": 17, "size": [160, 120]},
                {"from": "buyer", "text": "就是图上这个颜色"},
                {"from": "seller", "product": {"title": "法式碎花连衣裙 夏季新款收腰显瘦", "price": "¥189.00", "seed": 23}},
                {"from": "buyer", "time": "10:05", "text": "好的，我拍下了，麻烦尽快发货"}
              ]
            },
            {
              "nick": "快乐的橙子", "unread": 2,
              "info": ["会员名: 快乐的橙子", "会员等级: 普通会员"],
              "messages": [
                {"from": "buyer", "time": "09:48", "text": "请问什么时候发货呀"},
                {"from": "buyer", "text": "我昨天下的单"}
              ]
            },
            {
              "nick": "Lucas Chen", "unread": 1,
              "info": ["Member: Lucas Chen", "Orders: 1"],
              "messages": [
                {"from": "buyer", "time": "09:31", "text": "Hi, do you ship to Shanghai by tomorrow?"}
              ]
            },
            {
              "nick": "morning_dew",
              "messages": [
                {"from": "buyer", "time": "09:12", "text": "退货地址是哪里？"},
                {"from": "seller", "text": "亲，退货地址已经发到您的订单留言里啦"}
              ]
            },
            {
              "nick": "王阿姨的小店", "unread": 3,
              "messages": [
                {"from": "buyer", "time": "昨天", "text": "批发价能再便宜点吗"},
                {"from": "buyer", "picture": 41, "size": [120, 160]}
              ]
            },
            {
              "nick": "jenny0912",
              "messages": [
                {"from": "buyer", "time": "昨天", "text": "Is the blue one still in stock?"},
                {"from": "seller", "text": "Yes, the blue one is in stock in all sizes."}
              ]
            },
            {
              "nick": "爱吃鱼的猫",
              "messages": [
                {"from": "buyer", "time": "昨天", "text": "收到了，质量很好，谢谢"}
              ]
            },
            {
              "nick": "Tom_W",
              "messages": [
                {"from": "buyer", "time": "周一", "text": "Can I change my order address?"},
                {"from": "seller", "text": "Sure, please send me the new address."}
              ]
            },
            {
              "nick": "星空下的约定",
              "messages": [
                {"from": "buyer", "time": "周一", "text": "有优惠券吗"}
              ]
            },
            {
              "nick": "shopper_8848",
              "messages": [
                {"from": "buyer", "time": "周日", "text": "这个尺码偏大还是偏小？"},
                {"from": "seller", "text": "尺码标准的哦，可以按平时的尺码拍"}
              ]
            },
            {
              "nick": "陈先生",
              "messages": [
                {"from": "buyer", "time": "周日", "text": "发票怎么开"}
              ]
            },
            {
              "nick": "Amy Liu",
              "messages": [
                {"from": "buyer", "time": "6月2日", "text": "Thanks, received it today!"}
              ]
            }
          ]
        },
        {
          "kind": "workbench",
          "id": 2,
          "title": "小鹿旗舰店:客服01-千牛工作台",
          "frame": [220, 120, 1000, 680],
          "buttons": ["商品管理", "交易管理"]
        },
        {
          "kind": "notice",
          "id": 3,
          "frame": [1540, 800, 360, 220],
          "texts": ["您有3条新的系统通知", "店铺保证金余额不足，请及时充值"]
        }
      ]
    },
    {
      "bundleId": "com.example.memo",
      "name": "便签",
      "pid": 5100,
      "bundleURL": "/Applications/Memo.app",
      "info": {"CFBundleShortVersionString": "10.2"},
      "windows": [
        {"kind": "plain", "id": 4, "title": "今日待办", "frame": [40, 900, 300, 160], "layer": 3}
      ]
    }
  ]
}
)scene");
  // Callers share this one object, and the reference stays valid until the program exits. It is
  // const, so reading it from several threads at once needs no lock; whoever wants a different
  // scene changes a copy.
  return scene;
}

}  // namespace dunlin::sim
