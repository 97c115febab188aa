set client_min_messages = warning;
-- Comments on a card's script, its share link and the people who edited through the link.
-- Safe to run again.

create table if not exists public.planner_script_shares (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null unique references public.planner_cards(id) on delete cascade,
  token text not null unique default encode(gen_random_bytes(18), 'hex'),
  access text not null default 'view' check (access in ('view', 'comment', 'edit')),
  is_active boolean not null default false,
  is_password_protected boolean not null default false,
  view_count bigint not null default 0,
  last_viewed_at timestamptz,
  edit_lock_name text,
  edit_lock_until timestamptz,
  link_edited_at timestamptz,
  link_edited_by_name text,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.planner_script_share_editors (
  id uuid primary key default gen_random_uuid(),
  share_id uuid not null references public.planner_script_shares(id) on delete cascade,
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  user_id uuid,
  name text not null default '',
  email text,
  avatar_url text,
  edit_count bigint not null default 0,
  joined_at timestamptz default now(),
  last_edited_at timestamptz,
  removed_at timestamptz
);

create table if not exists public.planner_script_comments (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  share_id uuid references public.planner_script_shares(id) on delete set null,
  author_user_id uuid default auth.uid(),
  author_kind text not null default 'member',
  author_name text not null default '',
  author_email text,
  author_avatar_url text,
  quoted_text text,
  body text not null default '',
  parent_id uuid references public.planner_script_comments(id) on delete cascade,
  resolved boolean not null default false,
  resolved_by uuid,
  resolved_by_name text,
  resolved_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz default now()
);
alter table public.planner_script_comments add column if not exists anchor jsonb;
create index if not exists planner_script_comments_card on public.planner_script_comments (card_id, created_at);
create index if not exists planner_script_comments_parent on public.planner_script_comments (parent_id);

select public.use_touch('planner_script_shares');
select public.use_touch('planner_script_comments');

select public.use_card_child_policies('planner_script_shares');
select public.use_card_child_policies('planner_script_share_editors');

-- A link editor belongs to the card of their share link.
create or replace function public.planner_script_share_editors_follow_share() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  select s.card_id into new.card_id from public.planner_script_shares s where s.id = new.share_id;
  return new;
end $$;
drop trigger if exists planner_script_share_editors_follow_share on public.planner_script_share_editors;
create trigger planner_script_share_editors_follow_share before insert or update of share_id, card_id
  on public.planner_script_share_editors for each row execute function public.planner_script_share_editors_follow_share();

-- Who wrote a comment, and who resolved it, is the server's to say. A signed-in author is named from
-- their account and profile; visitors' comments come in through the server, which names them itself.
-- Only the author rewrites a comment; resolving and reopening take the right to edit the card.
create or replace function public.planner_script_comments_authorship() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  caller uuid := auth.uid();
  caller_name text;
  parent_card uuid;
  parent_parent uuid;
  -- A card's script takes this many comments in all, and a thread this many replies.
  max_comments constant integer := 2000;
  max_replies constant integer := 100;
begin
  if current_setting('role', true) not in ('anon', 'authenticated') then
    return new;
  end if;
  select coalesce(nullif(btrim(p.full_name), ''), u.email, '') into caller_name
    from auth.users u left join public.profiles p on p.id = u.id where u.id = caller;
  if tg_op = 'INSERT' then
    new.author_user_id := caller;
    new.author_kind := 'member';
    new.author_name := coalesce(caller_name, '');
    new.author_email := (select u.email from auth.users u where u.id = caller);
    new.author_avatar_url := (select p.avatar_url from public.profiles p where p.id = caller);
    new.resolved := false;
    new.resolved_by := null;
    new.resolved_by_name := null;
    new.resolved_at := null;
    -- Counting and inserting are one step per card, so two posts at once cannot both slip under a limit.
    perform pg_advisory_xact_lock(hashtextextended('planner_script_comments:' || new.card_id::text, 0));
    if new.parent_id is not null then
      select c.card_id, c.parent_id into parent_card, parent_parent
        from public.planner_script_comments c where c.id = new.parent_id;
      if found then
        if parent_card is distinct from new.card_id then
          raise exception 'the parent comment is on another card' using errcode = '23514';
        end if;
        if parent_parent is not null then
          raise exception 'replies go one level deep' using errcode = '23514';
        end if;
        if (select count(*) from public.planner_script_comments c where c.parent_id = new.parent_id) >= max_replies then
          raise exception 'too many replies in this thread' using errcode = '23514',
            hint = 'planner_script_comment_reply_limit';
        end if;
      end if;
    end if;
    if (select count(*) from public.planner_script_comments c where c.card_id = new.card_id) >= max_comments then
      raise exception 'too many comments on this card' using errcode = '23514', hint = 'planner_script_comment_limit';
    end if;
    return new;
  end if;
  -- A share link that ends leaves its comments behind (share_id becomes null); nothing else moves.
  if (new.card_id, new.parent_id, new.author_user_id, new.author_kind, new.author_name,
      new.author_email, new.author_avatar_url, new.created_at)
     is distinct from
     (old.card_id, old.parent_id, old.author_user_id, old.author_kind, old.author_name,
      old.author_email, old.author_avatar_url, old.created_at)
     or (new.share_id is distinct from old.share_id and new.share_id is not null) then
    raise exception 'a comment keeps its card, thread and author' using errcode = '42501';
  end if;
  if (new.body, new.quoted_text) is distinct from (old.body, old.quoted_text)
     and old.author_user_id is distinct from caller then
    raise exception 'only its author rewrites a comment' using errcode = '42501';
  end if;
  if new.resolved is distinct from old.resolved then
    if not public.can_write_card(old.card_id) then
      raise exception 'only those who may edit the card resolve its comments' using errcode = '42501';
    end if;
    if new.resolved then
      new.resolved_by := caller;
      new.resolved_by_name := caller_name;
      new.resolved_at := now();
    else
      new.resolved_by := null;
      new.resolved_by_name := null;
      new.resolved_at := null;
    end if;
  else
    new.resolved_by := old.resolved_by;
    new.resolved_by_name := old.resolved_by_name;
    new.resolved_at := old.resolved_at;
  end if;
  return new;
end $$;
drop trigger if exists planner_script_comments_authorship on public.planner_script_comments;
create trigger planner_script_comments_authorship before insert or update on public.planner_script_comments
  for each row execute function public.planner_script_comments_authorship();

-- Everyone who can read the card may comment on it and rewrite or delete their own comments; card
-- editors resolve (checked above); those who may delete the card delete anyone's comment.
alter table public.planner_script_comments enable row level security;
drop policy if exists planner_script_comments_select on public.planner_script_comments;
create policy planner_script_comments_select on public.planner_script_comments for select to authenticated
  using (public.can_read_card(card_id));
drop policy if exists planner_script_comments_insert on public.planner_script_comments;
create policy planner_script_comments_insert on public.planner_script_comments for insert to authenticated
  with check (public.can_read_card(card_id));
drop policy if exists planner_script_comments_update on public.planner_script_comments;
create policy planner_script_comments_update on public.planner_script_comments for update to authenticated
  using (public.can_read_card(card_id)
         and (author_user_id = (select auth.uid()) or public.can_write_card(card_id)))
  with check (public.can_read_card(card_id));
drop policy if exists planner_script_comments_delete on public.planner_script_comments;
create policy planner_script_comments_delete on public.planner_script_comments for delete to authenticated
  using ((author_user_id = (select auth.uid()) and public.can_read_card(card_id)) or public.can_delete_card(card_id));

select public.use_realtime('planner_script_shares', 'card_id');
select public.use_realtime('planner_script_share_editors', 'share_id', 'card_id');
select public.use_realtime('planner_script_comments', 'card_id');
